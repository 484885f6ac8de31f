#pragma once

#include <QStringView>

#include <span>

namespace Localization {

// One row of the text table: a snake_case ASCII key and its two texts.
struct TextRow
{
    const char *key;
    QStringView fr;
    QStringView en;
};

// The rows, constant data of the program.
std::span<const TextRow> textRows();

// The rows of this build's own texts (desktop session, keyring, files,
// consent dialogs), kept apart from the rows above; L() reads both.
std::span<const TextRow> sessionTextRows();

} // namespace Localization
