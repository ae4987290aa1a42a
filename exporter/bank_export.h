// One export run: the bank file read with the bank's load rules, every face
// written as a bitmap that the importer takes back bit for bit, then the
// contact sheet. Each file is written whole or not at all.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bank/bank_format.h"
#include "exporter/export_options.h"

/// Exit statuses of mugexport.
inline constexpr int kExitOk = 0;
/// The bank could not be read, or a file or folder could not be written.
inline constexpr int kExitFailed = 1;
/// The command line could not be understood.
inline constexpr int kExitUsage = 2;

/// "NNNN.bmp", the face number in four digits.
std::string FaceBitmapName(int32_t face_number);

/// The bitmap file of face n (1 <= n <= 783) of a bank image (kBankSize
/// bytes): the slot's colour indices in a 4-bit bitmap of the default colours.
std::vector<uint8_t> FaceBitmapFile(const uint8_t bank[kBankSize], int32_t face_number);

/// Runs one export as options say. Progress and the closing summary go to
/// out; an error ends the run with one line about it on err. Returns
/// kExitOk or kExitFailed.
int RunExport(const ExportOptions& options, std::FILE* out, std::FILE* err);
