#pragma once

#include <array>
#include <string>
#include <unordered_map>

// The fixed Swedish-to-English table of every editor text that has an English form.
struct TranslationRow
{
    const char* swedish; // UTF-8
    const char* english; // UTF-8
};

extern const std::array<TranslationRow, 43> translationTable;

// Exact UTF-8 bytes of a Swedish text -> its English text.
using TranslationMap = std::unordered_map<std::string, const char*>;

// The map built from translationTable in table order (a repeated key would keep
// its first row).
TranslationMap buildTranslationTable();
