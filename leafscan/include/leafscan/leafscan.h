// Umbrella header of the leafscan PDF converter library.
#pragma once

#include "leafscan/backend.h"
#include "leafscan/document.h"
#include "leafscan/error.h"
#include "leafscan/log.h"
#include "leafscan/metadata.h"
#include "leafscan/options.h"
#include "leafscan/parser.h"
#include "leafscan/result.h"
#include "leafscan/to_unicode.h"
