#include "semver.hpp"

namespace norvan {
namespace {

bool isNumeric(const QString& s) {
  if (s.isEmpty()) return false;
  for (const QChar c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool isIdentifierChar(QChar c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A dot-separated list of non-empty identifiers; numeric ones without leading
// zeros when `numericNoLeadingZero`.
std::optional<QStringList> identifiers(const QString& text, bool numericNoLeadingZero) {
  const QStringList parts = text.split('.');
  for (const auto& p : parts) {
    if (p.isEmpty()) return std::nullopt;
    for (const QChar c : p)
      if (!isIdentifierChar(c)) return std::nullopt;
    if (numericNoLeadingZero && isNumeric(p) && p.size() > 1 && p[0] == '0') return std::nullopt;
  }
  return parts;
}

std::optional<quint64> core(const QString& s) {
  if (!isNumeric(s) || (s.size() > 1 && s[0] == '0') || s.size() > 19) return std::nullopt;
  return s.toULongLong();
}

}  // namespace

std::optional<SemVer> SemVer::parse(const QString& text) {
  QString rest = text;
  SemVer v;
  if (const qsizetype plus = rest.indexOf('+'); plus >= 0) {
    v.build = rest.mid(plus + 1);
    rest.truncate(plus);
    if (!identifiers(v.build, false)) return std::nullopt;
  }
  if (const qsizetype dash = rest.indexOf('-'); dash >= 0) {
    const auto pre = identifiers(rest.mid(dash + 1), true);
    if (!pre) return std::nullopt;
    v.pre = *pre;
    rest.truncate(dash);
  }
  const QStringList nums = rest.split('.');
  if (nums.size() != 3) return std::nullopt;
  const auto a = core(nums[0]), b = core(nums[1]), c = core(nums[2]);
  if (!a || !b || !c) return std::nullopt;
  v.major = *a;
  v.minor = *b;
  v.patch = *c;
  return v;
}

QString SemVer::toString() const {
  QString s = QString("%1.%2.%3").arg(major).arg(minor).arg(patch);
  if (!pre.isEmpty()) s += '-' + pre.join('.');
  if (!build.isEmpty()) s += '+' + build;
  return s;
}

int compare(const SemVer& a, const SemVer& b) {
  const auto cmp = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int c = cmp(a.major, b.major)) return c;
  if (int c = cmp(a.minor, b.minor)) return c;
  if (int c = cmp(a.patch, b.patch)) return c;
  // A release outranks any of its pre-releases.
  if (a.pre.isEmpty() || b.pre.isEmpty()) return cmp(a.pre.isEmpty(), b.pre.isEmpty());
  for (qsizetype i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
    const QString &x = a.pre[i], &y = b.pre[i];
    const bool nx = isNumeric(x), ny = isNumeric(y);
    if (nx && ny) {
      // Compare as numbers of any length: shorter is smaller, then by text.
      if (int c = cmp(x.size(), y.size())) return c;
      if (int c = cmp(x.compare(y), 0)) return c;
    } else if (nx != ny) {
      return nx ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
    } else if (int c = cmp(x.compare(y), 0)) {
      return c;
    }
  }
  return cmp(a.pre.size(), b.pre.size());
}

}  // namespace norvan
