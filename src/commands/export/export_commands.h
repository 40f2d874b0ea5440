// The export file writer: `save_export_file` takes the text the page built (a trade list, chart data),
// keeps only the last component of the proposed file name, chooses the export folder (the setting
// `export_directory`, else the download, documents or home folder) and writes the file there.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "commands/command.h"
#include "platform/standard_folders.h"

namespace kelvatro {

// The last "/"-separated component of `filename`, with empty and "." components passed over
// ("reports/trades.csv/" and "a/./trades.csv" give "trades.csv"); nullopt when nothing is left or the
// last component is "..", as for "", "/", ".", ".." and "reports/..".
std::optional<std::string> export_file_name(std::string_view filename);

// The folder to write into: the setting when it is given, not empty and an existing directory (links
// followed); otherwise the first of the download, documents and home folders that is known, taken
// without testing that it exists. nullopt when there is none.
std::optional<std::filesystem::path> choose_export_folder(const std::optional<std::string>& setting,
                                                          const StandardFolders& folders);

// Writes `content` byte for byte as `name` inside the canonical form of `folder` and returns the path
// written as text (bytes that are not UTF-8 replaced by U+FFFD). The bytes go to a new file beside the
// target which is then renamed to the name, never over anything already there: when the name is taken
// (by an earlier export, a folder or a symbolic link, which is not followed) the first free
// "stem (2).ext", "stem (3).ext", ... is used. A failed write removes its temporary. Fails with "Failed
// to resolve export directory" or "Failed to save the export file", each followed by ": ", the folder,
// ": " and the system's reason ("Failed to save the export file: /home/ann/Downloads: Permission denied").
std::expected<std::string, std::string> write_export_file(const std::filesystem::path& folder, std::string_view name,
                                                          std::string_view content);

// `target` with " (n)" before its extension: "a/trades.csv" and 2 give "a/trades (2).csv".
std::filesystem::path numbered_export_name(const std::filesystem::path& target, int n);

// Removes from `folder` the temporaries of exports whose process is gone (a kill during the write) and
// returns how many; those of a running process other than this one are left alone.
std::size_t remove_export_temporaries(const std::filesystem::path& folder);

// The start-up sweep: remove_export_temporaries in the export folder the setting names and in the
// default one. Nothing is reported; a folder that cannot be read is passed over.
void sweep_export_temporaries(DbState& state);

// `text` with every sequence that is not UTF-8 replaced by U+FFFD.
std::string utf8_lossy(std::string_view text);

// The command: the file name (failing with "Invalid filename"), the folder (the setting read under the
// DbState lock, a setting that cannot be read counting as none; "Could not determine a default export
// directory"), then the write with no lock held. Replies the written path as a JSON string.
CommandReply save_export_file(DbState& state, std::string_view filename, std::string_view content);

}  // namespace kelvatro
