// Whether a text's characters really have glyphs in a font, Qt's font
// fall-backs included: each character drawn alone must leave ink and must
// not look like the box drawn for a character no font has.
#pragma once

#include <QFont>
#include <QString>

namespace kelvo::test {

// The characters of `text` (spaces aside) drawn as a missing-glyph box or
// not drawn at all; empty when every one renders.
QString MissingGlyphs(const QString& text, const QFont& font);

}  // namespace kelvo::test
