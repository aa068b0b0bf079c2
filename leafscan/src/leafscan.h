// Umbrella header of the leafscan PDF converter library.
#pragma once

#include "layout/layout.h"
#include "layout/page_pipeline.h"
#include "layout/table_detector.h"
#include "leafscan/convert.h"
#include "leafscan/error.h"
#include "leafscan/log.h"
#include "leafscan/options.h"
#include "leafscan/result.h"
#include "model/backend.h"
#include "model/document.h"
#include "parser/metadata.h"
#include "parser/pdf_parser.h"
#include "parser/to_unicode.h"
#include "render/cleanup.h"
#include "render/markdown.h"
