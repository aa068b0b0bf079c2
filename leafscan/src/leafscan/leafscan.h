// Umbrella header of the leafscan PDF converter library.
#pragma once

#include "leafscan/backend.h"
#include "leafscan/cleanup.h"
#include "leafscan/convert.h"
#include "leafscan/document.h"
#include "leafscan/error.h"
#include "leafscan/layout.h"
#include "leafscan/log.h"
#include "leafscan/markdown.h"
#include "leafscan/metadata.h"
#include "leafscan/options.h"
#include "leafscan/parser.h"
#include "leafscan/pipeline.h"
#include "leafscan/result.h"
#include "leafscan/table_detector.h"
#include "leafscan/to_unicode.h"
