// PNG container and a fast deflate: per slice one dynamic-Huffman block of
// literals and distance-4 repeats (the previous pixel), or stored blocks when
// that would not shrink the slice.
#include <algorithm>
#include <cstring>

#include "norvan/codec.hpp"

namespace norvan {

namespace {

constexpr std::size_t kSliceBytes = 1 << 20;
constexpr int kLitLenCodes = 286;
constexpr int kDistCodes = 4;  // codes 0..3; only code 3 (distance 4) is used
constexpr std::size_t kMaxFiltered = std::size_t{1} << 30;

// ---- Bit output, least significant bit first.
class BitWriter {
 public:
  explicit BitWriter(std::uint8_t* p) : p_(p) {}
  void put(std::uint32_t bits, int n) {
    acc_ |= static_cast<std::uint64_t>(bits) << count_;
    count_ += n;
    if (count_ >= 32) {
      const std::uint32_t w = static_cast<std::uint32_t>(acc_);
      p_[0] = static_cast<std::uint8_t>(w);
      p_[1] = static_cast<std::uint8_t>(w >> 8);
      p_[2] = static_cast<std::uint8_t>(w >> 16);
      p_[3] = static_cast<std::uint8_t>(w >> 24);
      p_ += 4;
      acc_ >>= 32;
      count_ -= 32;
    }
  }
  // Pads to a byte boundary and writes out every pending bit.
  void alignToByte() {
    while (count_ > 0) {
      *p_++ = static_cast<std::uint8_t>(acc_);
      acc_ >>= 8;
      count_ = count_ > 8 ? count_ - 8 : 0;
    }
    acc_ = 0;
  }
  void bytes(const std::uint8_t* s, std::size_t n) {
    std::memcpy(p_, s, n);
    p_ += n;
  }
  std::uint8_t* position() const { return p_; }

 private:
  std::uint8_t* p_;
  std::uint64_t acc_ = 0;
  int count_ = 0;
};

// ---- Length codes of deflate.
struct LengthCode {
  std::uint16_t code;
  std::uint8_t extraBits;
  std::uint16_t extra;
};

constexpr std::array<LengthCode, 259> makeLengthCodes() {
  constexpr int base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  std::array<LengthCode, 259> t{};
  for (int len = 3; len <= 258; ++len) {
    int c = 28;
    while (base[c] > len) --c;
    if (len == 258) c = 28;
    t[len] = {static_cast<std::uint16_t>(257 + c), static_cast<std::uint8_t>(c == 28 ? 0 : c < 8 ? 0 : (c - 4) / 4),
              static_cast<std::uint16_t>(len - base[c])};
  }
  return t;
}
constexpr auto kLength = makeLengthCodes();
// Extra bits per length code 257..285.
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// ---- Huffman codes limited to maxLen bits.
void huffmanLengths(const std::uint32_t* freqIn, int n, int maxLen, std::uint8_t* lens) {
  std::vector<std::uint32_t> freq(freqIn, freqIn + n);
  for (;;) {
    struct Node {
      std::uint64_t weight;
      int left, right;
    };
    std::vector<Node> nodes;
    std::vector<int> leafOf(n, -1);
    for (int i = 0; i < n; ++i)
      if (freq[i]) {
        leafOf[i] = static_cast<int>(nodes.size());
        nodes.push_back({freq[i], -1, -1});
      }
    std::fill(lens, lens + n, 0);
    if (nodes.size() == 1) {
      for (int i = 0; i < n; ++i)
        if (freq[i]) lens[i] = 1;
      return;
    }
    // Two-queue construction over leaves sorted by weight.
    std::vector<int> leaves(nodes.size());
    for (std::size_t i = 0; i < leaves.size(); ++i) leaves[i] = static_cast<int>(i);
    std::stable_sort(leaves.begin(), leaves.end(),
                     [&](int a, int b) { return nodes[a].weight < nodes[b].weight; });
    std::vector<int> inner;
    std::size_t li = 0, ii = 0;
    auto takeMin = [&]() {
      if (li < leaves.size() && (ii >= inner.size() || nodes[leaves[li]].weight <= nodes[inner[ii]].weight))
        return leaves[li++];
      return inner[ii++];
    };
    while ((leaves.size() - li) + (inner.size() - ii) > 1) {
      const int a = takeMin(), b = takeMin();
      nodes.push_back({nodes[a].weight + nodes[b].weight, a, b});
      inner.push_back(static_cast<int>(nodes.size()) - 1);
    }
    std::vector<int> depth(nodes.size(), 0);
    for (int i = static_cast<int>(nodes.size()) - 1; i >= 0; --i)
      if (nodes[i].left >= 0) depth[nodes[i].left] = depth[nodes[i].right] = depth[i] + 1;
    int longest = 0;
    for (int i = 0; i < n; ++i)
      if (leafOf[i] >= 0) longest = std::max(longest, depth[leafOf[i]]);
    if (longest <= maxLen) {
      for (int i = 0; i < n; ++i)
        if (leafOf[i] >= 0) lens[i] = static_cast<std::uint8_t>(depth[leafOf[i]]);
      return;
    }
    // Too deep: flatten the distribution and build again.
    for (auto& f : freq)
      if (f) f = (f >> 1) | 1;
  }
}

// Canonical codes, bit-reversed for least-significant-first output.
void canonicalCodes(const std::uint8_t* lens, int n, std::uint16_t* codes) {
  int count[16] = {0};
  for (int i = 0; i < n; ++i) count[lens[i]]++;
  count[0] = 0;
  int next[16] = {0};
  int code = 0;
  for (int b = 1; b < 16; ++b) {
    code = (code + count[b - 1]) << 1;
    next[b] = code;
  }
  for (int i = 0; i < n; ++i) {
    const int len = lens[i];
    if (!len) continue;
    int c = next[len]++, r = 0;
    for (int k = 0; k < len; ++k) r = (r << 1) | ((c >> k) & 1);
    codes[i] = static_cast<std::uint16_t>(r);
  }
}

inline std::uint32_t load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Splits data[0..n) into literals and repeats of the previous 4 bytes; the 4
// bytes before data are valid history when `history` is true.
void tokenize(const std::uint8_t* data, std::size_t n, bool history, std::vector<std::uint16_t>& tokens,
              std::uint32_t* freq) {
  tokens.clear();
  std::size_t i = 0;
  if (!history)
    for (; i < std::min<std::size_t>(4, n); ++i) {
      tokens.push_back(data[i]);
      freq[data[i]]++;
    }
  while (i < n) {
    if (i + 4 <= n && load32(data + i) == load32(data + i - 4)) {
      std::size_t len = 4;
      const std::size_t cap = std::min<std::size_t>(258, n - i);
      while (len + 4 <= cap && load32(data + i + len) == load32(data + i + len - 4)) len += 4;
      while (len < cap && data[i + len] == data[i + len - 4]) ++len;
      tokens.push_back(static_cast<std::uint16_t>(256 + len));
      freq[kLength[len].code]++;
      i += len;
    } else {
      tokens.push_back(data[i]);
      freq[data[i]]++;
      ++i;
    }
  }
}

void writeStored(BitWriter& bw, const std::uint8_t* data, std::size_t n, bool last) {
  do {
    const std::size_t k = std::min<std::size_t>(n, 65535);
    n -= k;
    bw.put(last && n == 0 ? 1 : 0, 1);
    bw.put(0, 2);
    bw.alignToByte();
    const std::uint8_t hdr[4] = {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8),
                                 static_cast<std::uint8_t>(~k), static_cast<std::uint8_t>(~k >> 8)};
    bw.bytes(hdr, 4);
    bw.bytes(data, k);
    data += k;
  } while (n > 0);
}

// Compresses one slice as a dynamic block, or stores it when that is smaller.
void writeSlice(BitWriter& bw, const std::uint8_t* data, std::size_t n, bool history, bool last,
                std::vector<std::uint16_t>& tokens) {
  std::uint32_t freq[kLitLenCodes] = {0};
  tokenize(data, n, history, tokens, freq);
  freq[256] = 1;
  if (freq[0] == 0) freq[0] = 1;  // at least two symbols keep the code well formed
  std::uint8_t lens[kLitLenCodes + kDistCodes];
  huffmanLengths(freq, kLitLenCodes, 15, lens);
  std::uint8_t* dlens = lens + kLitLenCodes;
  dlens[0] = 1, dlens[1] = 0, dlens[2] = 0, dlens[3] = 1;  // a complete two-code tree
  std::uint16_t codes[kLitLenCodes] = {0}, dcodes[kDistCodes] = {0};
  canonicalCodes(lens, kLitLenCodes, codes);
  canonicalCodes(dlens, kDistCodes, dcodes);

  // Code-length code over the 290 lengths (no run codes).
  std::uint32_t clFreq[19] = {0};
  for (int i = 0; i < kLitLenCodes + kDistCodes; ++i) clFreq[lens[i]]++;
  std::uint8_t clLens[19];
  huffmanLengths(clFreq, 19, 7, clLens);
  std::uint16_t clCodes[19] = {0};
  canonicalCodes(clLens, 19, clCodes);

  std::uint64_t bits = 3 + 5 + 5 + 4 + 19 * 3;
  for (int i = 0; i < 19; ++i) bits += static_cast<std::uint64_t>(clFreq[i]) * clLens[i];
  for (int i = 0; i < kLitLenCodes; ++i) {
    bits += static_cast<std::uint64_t>(freq[i]) * lens[i];
    if (i > 256) bits += static_cast<std::uint64_t>(freq[i]) * (kLengthExtra[i - 257] + 1);
  }
  if (bits > (n + 5 * (n / 65535 + 1)) * 8) {
    writeStored(bw, data, n, last);
    return;
  }

  bw.put(last ? 1 : 0, 1);
  bw.put(2, 2);
  bw.put(kLitLenCodes - 257, 5);
  bw.put(kDistCodes - 1, 5);
  bw.put(19 - 4, 4);
  static constexpr int kClOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (int i = 0; i < 19; ++i) bw.put(clLens[kClOrder[i]], 3);
  for (int i = 0; i < kLitLenCodes + kDistCodes; ++i) bw.put(clCodes[lens[i]], clLens[lens[i]]);

  const std::uint32_t distCode = dcodes[3];
  const int distLen = dlens[3];
  for (const std::uint16_t t : tokens) {
    if (t < 256) {
      bw.put(codes[t], lens[t]);
    } else {
      const LengthCode& lc = kLength[t - 256];
      bw.put(codes[lc.code], lens[lc.code]);
      bw.put(lc.extra, lc.extraBits);
      bw.put(distCode, distLen);
    }
  }
  bw.put(codes[256], lens[256]);
}

void putBE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

std::size_t filteredSize(int w, int h) {
  return static_cast<std::size_t>(h) * (1 + static_cast<std::size_t>(w) * 4);
}

}  // namespace

std::size_t pngMaxSize(int width, int height) {
  const std::size_t f = filteredSize(width, height);
  const std::size_t slices = f / kSliceBytes + 2;
  return 8 + 25 + 12 + 12 + 6 + f + 5 * (f / 65535 + slices) + 64;
}

bool encodePng(ConstImageView img, std::vector<std::uint8_t>& out) {
  out.clear();
  if (img.empty() || filteredSize(img.width, img.height) > kMaxFiltered) return false;
  const int w = img.width, h = img.height;
  const std::size_t rowBytes = 1 + static_cast<std::size_t>(w) * 4;
  out.resize(pngMaxSize(w, h));
  std::uint8_t* o = out.data();

  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::memcpy(o, kSignature, 8);
  std::uint8_t* ihdr = o + 8;
  putBE32(ihdr, 13);
  std::memcpy(ihdr + 4, "IHDR", 4);
  putBE32(ihdr + 8, static_cast<std::uint32_t>(w));
  putBE32(ihdr + 12, static_cast<std::uint32_t>(h));
  ihdr[16] = 8;  // bit depth
  ihdr[17] = 6;  // RGBA
  ihdr[18] = 0, ihdr[19] = 0, ihdr[20] = 0;
  putBE32(ihdr + 21, crc32(0, ihdr + 4, 17));

  std::uint8_t* idat = ihdr + 25;
  std::memcpy(idat + 4, "IDAT", 4);
  std::uint8_t* z = idat + 8;
  z[0] = 0x78;  // deflate, 32 KiB window
  z[1] = 0x01;  // fastest; 0x7801 is a multiple of 31
  BitWriter bw(z + 2);

  const int rowsPerSlice = static_cast<int>(std::max<std::size_t>(1, kSliceBytes / rowBytes));
  // The 4 bytes before the slice hold the end of the previous slice.
  std::vector<std::uint8_t> slice(4 + rowBytes * rowsPerSlice);
  std::vector<std::uint16_t> tokens;
  tokens.reserve(slice.size());
  std::uint32_t adler = 1;
  for (int y0 = 0; y0 < h; y0 += rowsPerSlice) {
    const int rows = std::min(rowsPerSlice, h - y0);
    std::uint8_t* f = slice.data() + 4;
    for (int r = 0; r < rows; ++r) {
      const int y = y0 + r;
      std::uint8_t* d = f + static_cast<std::size_t>(r) * rowBytes;
      const std::uint8_t* cur = img.row(y);
      const std::size_t n = static_cast<std::size_t>(w) * 4;
      if (y == 0) {
        d[0] = 1;  // Sub
        for (std::size_t i = 0; i < 4; ++i) d[1 + i] = cur[i];
        for (std::size_t i = 4; i < n; ++i) d[1 + i] = static_cast<std::uint8_t>(cur[i] - cur[i - 4]);
      } else {
        d[0] = 2;  // Up
        const std::uint8_t* up = img.row(y - 1);
        for (std::size_t i = 0; i < n; ++i) d[1 + i] = static_cast<std::uint8_t>(cur[i] - up[i]);
      }
    }
    const std::size_t n = rowBytes * rows;
    adler = adler32(adler, f, n);
    writeSlice(bw, f, n, y0 > 0, y0 + rows >= h, tokens);
    std::memcpy(slice.data(), f + n - 4, 4);
  }
  bw.alignToByte();
  std::uint8_t* end = bw.position();
  putBE32(end, adler);
  end += 4;
  const std::size_t idatLen = static_cast<std::size_t>(end - z);
  putBE32(idat, static_cast<std::uint32_t>(idatLen));
  putBE32(end, crc32(0, idat + 4, idatLen + 4));
  end += 4;
  putBE32(end, 0);
  std::memcpy(end + 4, "IEND", 4);
  putBE32(end + 8, crc32(0, end + 4, 4));
  end += 12;
  out.resize(static_cast<std::size_t>(end - out.data()));
  return true;
}

}  // namespace norvan
