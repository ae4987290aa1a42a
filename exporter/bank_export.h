// One export run: the bank file read with the bank's load rules, every face
// written as a bitmap that the importer takes back bit for bit, then the
// contact sheet. Each file is written whole or not at all.
#pragma once

#include <cstdio>

#include "exporter/export_options.h"

/// Runs one export as options say. Progress and the closing summary go to
/// out; an error ends the run with one line about it on err. Returns
/// companion::kExitOk, or kExitFailed when the bank could not be read or a
/// file or folder could not be written.
int RunExport(const ExportOptions& options, std::FILE* out, std::FILE* err);
