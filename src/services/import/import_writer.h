// Imports written whole or not at all.
//
// Everything is first written into a hidden staging folder of the destination folder
// (".quillet-import-XXXXXX", ignored by the tree and the watcher, held under an flock while
// in use): the pictures into its ".pictures" subfolder under sanitised, distinct names, then
// the note with its image links pointing at the pictures' folder-to-be, each file synced.
// put_import_in_place then moves the pictures' folder and, last, the note to free names of
// the destination folder, never replacing an entry. A process killed on the way leaves no
// note: at most the staging folder (and, between the two moves, a picture folder), and the
// next import into that folder removes staging folders no live import holds. A write that
// fails (a full disk among them) or a cancel removes the staging folder and leaves nothing.
//
// Names: the note takes the first free name of import_name_candidates; its pictures the
// first free of "<stem>", "<stem>-1" ... "<stem>-99", the sanitised stem of the note's name.
// Links that name no picture file, or a picture not given, are kept as they are.
//
// Thread-safe; blocking I/O on the calling thread; touches only the folder given.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "services/error.h"
#include "services/import/import_pictures.h"

namespace quillet::services {

// Polled between files: true stops the import (kImportCancelled).
using CancelCheck = std::function<bool()>;
inline constexpr const char* kImportCancelled = "Import cancelled";

// The path of the new note.
SvcResult<std::string> write_import(const std::string& folder, const std::string& name,
                                    std::string_view markdown,
                                    const std::vector<ImportPicture>& pictures,
                                    const CancelCheck& cancelled = {});

// The same for a text that `fill` streams into the given descriptor (0 or an errno value);
// no pictures.
using FillFile = std::function<int(int fd)>;
SvcResult<std::string> write_import_stream(const std::string& folder, const std::string& name,
                                           const FillFile& fill, const CancelCheck& cancelled = {});

// Whether a name is one the staging folders take.
bool is_import_staging(std::string_view name);

// Removes the staging folders in `folder` that no running import holds; answers how many.
std::size_t remove_stale_import_staging(const std::string& folder);

}  // namespace quillet::services
