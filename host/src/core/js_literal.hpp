#pragma once
// Every piece of script the host builds from data (menu actions, replies,
// events, the page interface's configuration) writes that data through the
// encoder here, so no text can end a literal early or break the script.
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <initializer_list>
#include <optional>
#include <utility>

namespace norvan::js {

// A string literal in `quote` (' or ") that evaluates to exactly `text`:
// backslash and both quotes escaped, every control character (U+0000..U+001F,
// U+007F), U+2028, U+2029 and unpaired surrogates as \u escapes, and '<' as
// \u003C so neither "</script" nor "<!--" can appear in the result.
QString string(QStringView text, QChar quote = u'"');

// A script expression for a JSON value; its strings (keys included) go
// through string(). Undefined and non-finite numbers become null, as in JSON.
QString value(const QJsonValue& v);

// Fills a script template. In it, ${"name"} and ${'name'} stand for the named
// text as a double- or single-quoted literal, and ${name} for a whole
// non-negative number (the text must be digits only). Nothing is returned when
// a name is missing or a number is not one.
using Fields = std::initializer_list<std::pair<const char*, QString>>;
std::optional<QString> fill(QStringView pattern, Fields fields);

}  // namespace norvan::js
