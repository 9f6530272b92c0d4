/*
 * Writes data as script source. string copies runs of plain text and puts escapes between them.
 * value walks a JSON value recursively and sends every string through string. fill puts named
 * texts into a template, either as quoted literals or as checked runs of digits, and fails as a
 * whole on any bad placeholder.
 */
#include "js_literal.hpp"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace norvan::js {
namespace {

// The escape for one UTF-16 unit, or nothing when it may stand as it is.
// Surrogates are handled by the caller, which sees the pairs.
const char* shortEscape(char16_t c) {
  switch (c) {
    case u'\\':
      return "\\\\";
    case u'"':
      return "\\\"";
    case u'\'':
      return "\\'";
    case u'\n':
      return "\\n";
    case u'\r':
      return "\\r";
    case u'\t':
      return "\\t";
    default:
      return nullptr;
  }
}

bool needsUnicodeEscape(char16_t c) {
  // Tab, newline and carriage return are also below 0x20, but the caller asks shortEscape first,
  // so they keep their short forms.
  return c < 0x20 || c == 0x7f || c == 0x2028 || c == 0x2029 || c == u'<';
}

void appendUnicodeEscape(QString& out, char16_t c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += QLatin1String("\\u");
  for (int shift = 12; shift >= 0; shift -= 4) out += QLatin1Char(kHex[(c >> shift) & 0xF]);
}

}  // namespace

QString string(QStringView text, QChar quote) {
  QString out;
  // Room for the text and both quotes; escapes make it grow further.
  out.reserve(text.size() + 2);
  out += quote;
  qsizetype plainFrom = 0;
  // Copies the pending unescaped run [plainFrom, upTo) in one append instead of one character at a
  // time.
  const auto flush = [&](qsizetype upTo) {
    if (upTo > plainFrom) out += text.mid(plainFrom, upTo - plainFrom);
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    // Both units of the pair stay in the pending plain run and are copied by a later flush.
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      ++i;  // a whole pair: a character outside the BMP, kept as it is
      continue;
    }
    const bool lone = QChar::isSurrogate(c);
    const char* escape = lone ? nullptr : shortEscape(c);
    if (!escape && !lone && !needsUnicodeEscape(c)) continue;
    flush(i);
    if (escape)
      out += QLatin1String(escape);
    else
      appendUnicodeEscape(out, c);
    // Example with quote '"' and text a"b: flush writes "a", then \" is added, plainFrom becomes
    // 2, and the final flush writes "b", giving "a\"b" inside quotes.
    plainFrom = i + 1;
  }
  flush(text.size());
  out += quote;
  return out;
}

QString value(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::String:
      return string(v.toString());
    case QJsonValue::Bool:
      return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
      // JSON's own number form (integers without a fraction, round-trip
      // precision); non-finite numbers come out as null there too.
      const QByteArray json = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
      return QString::fromLatin1(json.mid(1, json.size() - 2));
    }
    case QJsonValue::Array: {
      QString out = QStringLiteral("[");
      const QJsonArray array = v.toArray();
      for (qsizetype i = 0; i < array.size(); ++i) {
        if (i) out += u',';
        // Recursive; the nesting depth follows the input.
        out += value(array.at(i));
      }
      return out + u']';
    }
    case QJsonValue::Object: {
      QString out = QStringLiteral("{");
      const QJsonObject object = v.toObject();
      bool first = true;
      for (auto it = object.begin(); it != object.end(); ++it) {
        if (!first) out += u',';
        first = false;
        // Keys pass through string as well, so no key text can end the literal.
        out += string(it.key()) + u':' + value(it.value());
      }
      return out + u'}';
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
      break;
  }
  // Null and Undefined fall out of the switch to here.
  return QStringLiteral("null");
}

std::optional<QString> fill(QStringView pattern, Fields fields) {
  // Linear search; if names repeat, the first matching one wins.
  const auto lookup = [&](QStringView name) -> const QString* {
    for (const auto& [key, text] : fields)
      if (name == QLatin1String(key)) return &text;
    return nullptr;
  };
  QString out;
  qsizetype at = 0;
  for (;;) {
    const qsizetype start = pattern.indexOf(u"${", at);
    if (start < 0) break;
    const qsizetype end = pattern.indexOf(u'}', start + 2);
    // An opening "${" with no closing brace fails the whole fill instead of leaving raw text
    // behind.
    if (end < 0) return std::nullopt;
    out += pattern.mid(at, start - at);
    QStringView name = pattern.mid(start + 2, end - start - 2);
    QChar quote;
    // Quotes count only when the first and last characters are the same quote, so ${"a'} looks up
    // the name "a' with its quotes and fails.
    if (name.size() >= 2 && (name.front() == u'"' || name.front() == u'\'') &&
        name.back() == name.front()) {
      quote = name.front();
      name = name.mid(1, name.size() - 2);
    }
    const QString* text = lookup(name);
    // A name missing from the fields fails the whole template.
    if (!text) return std::nullopt;
    if (!quote.isNull()) {
      out += string(*text, quote);
    } else {
      // Digits only, and no leading zero: 07 would be an old-style octal literal.
      const bool digits =
          !text->isEmpty() && (text->size() == 1 || text->front() != u'0') &&
          std::all_of(text->begin(), text->end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
      if (!digits) return std::nullopt;
      out += *text;
    }
    // Scanning resumes after the brace, so text inserted from a field is never scanned again for
    // "${".
    at = end + 1;
  }
  // Copies the tail after the last placeholder, or the whole pattern when it has none.
  out += pattern.mid(at);
  return out;
}

}  // namespace norvan::js
