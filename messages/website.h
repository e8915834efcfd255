// Opening the product web site with the display language as a parameter.
#pragma once

#include <stddef.h>

struct MessageCatalog;

// The address buffer: 1023 characters of address and parameter, then the null.
constexpr size_t addressCapacity = 1024;

// Appends "?lang=" or "&lang=" and "en" or "zh" to the null-terminated address.
void appendLanguageParam(wchar_t (&address)[addressCapacity]);

// Opens the catalogue's site in the default browser; prints the address on failure.
void openWebsite(const MessageCatalog& catalog);
