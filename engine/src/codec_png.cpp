// PNG container and a fast deflate: per slice one dynamic-Huffman block of
// literals and runs of zeros (distance-1 repeats, which is what flat areas
// become after the Up filter), or stored blocks when that would not shrink the
// slice. The bit writer is branch-free: it stores 8 bytes after every few codes
// and advances by the whole bytes written.
#include <algorithm>
#include <cstring>

#include "norvan/codec.hpp"

namespace norvan {

namespace {

constexpr std::size_t kSliceBytes = 1 << 21;
constexpr int kLitLenCodes = 286;
// Codes are limited to 13 bits so that two literals fit one 26-bit table entry.
constexpr int kMaxCodeBits = 13;
constexpr int kDistCodes = 2;  // codes 0 and 1; only code 0 (distance 1) is used
constexpr std::size_t kMaxFiltered = std::size_t{1} << 30;

// ---- Bit output, least significant bit first. `flush` stores 8 bytes at
// once, so the buffer keeps 8 spare bytes past any position written.
class BitWriter {
 public:
  explicit BitWriter(std::uint8_t* p) : p_(p) {}
  // At most 56 bits may be pending before a flush.
  void put(std::uint32_t bits, int n) {
    acc_ |= static_cast<std::uint64_t>(bits) << count_;
    count_ += n;
  }
  void flush() {
    std::memcpy(p_, &acc_, 8);  // little-endian hosts: wasm32 and x86-64
    p_ += count_ >> 3;
    acc_ = (count_ & ~7) == 64 ? 0 : acc_ >> (count_ & ~7);
    count_ &= 7;
  }
  // Pads to a byte boundary and writes out every pending bit.
  void alignToByte() {
    flush();
    if (count_ > 0) {
      *p_++ = static_cast<std::uint8_t>(acc_);
      acc_ = 0;
      count_ = 0;
    }
  }
  void bytes(const std::uint8_t* s, std::size_t n) {
    std::memcpy(p_, s, n);
    p_ += n;
  }
  std::uint8_t* position() const { return p_; }
  void exportState(std::uint8_t*& p, std::uint64_t& acc, int& count) const {
    p = p_, acc = acc_, count = count_;
  }
  void importState(std::uint8_t* p, std::uint64_t acc, int count) {
    p_ = p, acc_ = acc, count_ = count;
  }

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
    t[len] = {static_cast<std::uint16_t>(257 + c),
              static_cast<std::uint8_t>(c == 28 ? 0
                                        : c < 8 ? 0
                                                : (c - 4) / 4),
              static_cast<std::uint16_t>(len - base[c])};
  }
  return t;
}
constexpr auto kLength = makeLengthCodes();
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
      if (li < leaves.size() &&
          (ii >= inner.size() || nodes[leaves[li]].weight <= nodes[inner[ii]].weight))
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

// Two bytes as b0 | b1 << 8 (little-endian hosts).
inline std::uint32_t load16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

inline std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Walks a slice in chunks of 8 bytes: a chunk of zeros that follows a zero
// byte starts a run (repeats of the previous byte), anything else is 8
// literals. `prevZero` says whether the byte before the slice was 0.
template <class Sink>
inline void scanSlice(const std::uint8_t* d, std::size_t n, bool prevZero, Sink& sink) {
  std::size_t i = 0;
  while (i < n) {
    // Most chunks hold a non-zero byte: those go straight to literals.
    while (i + 8 <= n && load64(d + i) != 0) {
      sink.literals8(d + i);
      i += 8;
    }
    const bool zeroBefore = i > 0 ? d[i - 1] == 0 : prevZero;
    if (i + 8 <= n) {
      if (!zeroBefore) {
        sink.literals8(d + i);
        i += 8;
        continue;
      }
      std::size_t len = 8;
      while (i + len + 8 <= n && load64(d + i + len) == 0) len += 8;
      while (i + len < n && d[i + len] == 0) ++len;
      i += len;
      while (len >= 3) {
        std::size_t l = std::min<std::size_t>(len, 258);
        if (len - l == 1 || len - l == 2) l = len - 3;  // keep the rest a valid match
        sink.match(static_cast<int>(l));
        len -= l;
      }
      for (std::size_t q = i - len; q < i; ++q) sink.literal(d[q]);
    } else {
      for (; i < n; ++i) sink.literal(d[i]);
    }
  }
}

// Symbol counts from a sample of the slice (one 256-byte block in sixteen,
// 131 072 symbols of a 2 MiB slice; a denser sample costs more time than it saves
// bytes): the code only has to fit the statistics, and every symbol keeps a
// count so that any byte the sample missed still has a code.
struct CountSink {
  std::uint32_t freq[2][kLitLenCodes] = {};
  void literals8(const std::uint8_t* p) {
    freq[0][p[0]]++, freq[1][p[1]]++, freq[0][p[2]]++, freq[1][p[3]]++;
    freq[0][p[4]]++, freq[1][p[5]]++, freq[0][p[6]]++, freq[1][p[7]]++;
  }
  void literal(std::uint8_t v) { freq[0][v]++; }
  void match(int len) { freq[0][kLength[len].code]++; }
};

void countSlice(const std::uint8_t* d, std::size_t n, bool prevZero, std::uint32_t* freq) {
  CountSink c;
  constexpr std::size_t kBlock = 256, kEvery = 16;
  for (std::size_t i = 0; i < n; i += kEvery * kBlock) {
    const bool pz = i > 0 ? d[i - 1] == 0 : prevZero;
    scanSlice(d + i, std::min(kBlock, n - i), pz, c);
  }
  for (int s = 0; s < kLitLenCodes; ++s) freq[s] = kEvery * (c.freq[0][s] + c.freq[1][s]) + 1;
}

// The emitting pass keeps the bit buffer in locals so that it stays in
// registers; the caller's writer is updated once at the end.
struct EmitSink {
  std::uint8_t* p;
  std::uint64_t acc;
  int count;
  const std::uint32_t* lit;   // code | length << 16, per literal/length symbol
  std::uint32_t dist;         // code | length << 16 of distance 1
  const std::uint32_t* pair;  // two literals b0 | b1 << 8: codes | total length << 26

  void put(std::uint32_t e) {
    acc |= static_cast<std::uint64_t>(e & 0xFFFF) << count;
    count += static_cast<int>(e >> 16);
  }
  void flush() {
    std::memcpy(p, &acc, 8);
    p += count >> 3;
    acc = (count & ~7) == 64 ? 0 : acc >> (count & ~7);
    count &= 7;
  }
  void put2(std::uint32_t e) {
    acc |= static_cast<std::uint64_t>(e & 0x3FFFFFF) << count;
    count += static_cast<int>(e >> 26);
  }
  // With fewer than 64 bits pending the whole-byte shift needs no guard.
  void flushBelow64() {
    std::memcpy(p, &acc, 8);
    p += count >> 3;
    acc >>= count & ~7;
    count &= 7;
  }
  // Codes are at most 13 bits, so two pairs (52 bits, 59 with the 7 a flush
  // may leave) fit between flushes.
  void literals8(const std::uint8_t* q) {
    put2(pair[load16(q)]), put2(pair[load16(q + 2)]), flushBelow64();
    put2(pair[load16(q + 4)]), put2(pair[load16(q + 6)]), flushBelow64();
  }
  void literal(std::uint8_t v) {
    put(lit[v]);
    flush();
  }
  void match(int len) {
    const LengthCode& lc = kLength[len];
    put(lit[lc.code]);
    acc |= static_cast<std::uint64_t>(lc.extra) << count;
    count += lc.extraBits;
    put(dist);
    flush();
  }
};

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

std::size_t storedSize(std::size_t n) {
  return n + 5 * (n / 65535 + 1);
}

// Compresses one slice as a dynamic block; when that comes out larger than
// storing it, the writer is rewound and the slice stored.
void writeSlice(BitWriter& bw, const std::uint8_t* data, std::size_t n, bool prevZero, bool last,
                std::vector<std::uint32_t>& pairs) {
  std::uint32_t freq[kLitLenCodes];
  countSlice(data, n, prevZero, freq);
  std::uint8_t lens[kLitLenCodes + kDistCodes];
  huffmanLengths(freq, kLitLenCodes, kMaxCodeBits, lens);
  std::uint8_t* dlens = lens + kLitLenCodes;
  dlens[0] = 1, dlens[1] = 1;  // a complete two-code tree; only distance 1 is used
  std::uint16_t codes[kLitLenCodes] = {0}, dcodes[kDistCodes] = {0};
  canonicalCodes(lens, kLitLenCodes, codes);
  canonicalCodes(dlens, kDistCodes, dcodes);

  // Code-length code over the 288 lengths (no run codes).
  std::uint32_t clFreq[19] = {0};
  for (int i = 0; i < kLitLenCodes + kDistCodes; ++i) clFreq[lens[i]]++;
  std::uint8_t clLens[19];
  huffmanLengths(clFreq, 19, 7, clLens);
  std::uint16_t clCodes[19] = {0};
  canonicalCodes(clLens, 19, clCodes);

  const BitWriter saved = bw;
  bw.put(last ? 1 : 0, 1);
  bw.put(2, 2);
  bw.put(kLitLenCodes - 257, 5);
  bw.put(kDistCodes - 1, 5);
  bw.put(19 - 4, 4);
  bw.flush();
  static constexpr int kClOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                       11, 4,  12, 3, 13, 2, 14, 1, 15};
  for (int i = 0; i < 19; ++i) {
    bw.put(clLens[kClOrder[i]], 3);
    bw.flush();
  }
  for (int i = 0; i < kLitLenCodes + kDistCodes; ++i) {
    bw.put(clCodes[lens[i]], clLens[lens[i]]);
    bw.flush();
  }
  std::uint32_t lit[kLitLenCodes];
  for (int i = 0; i < kLitLenCodes; ++i)
    lit[i] = codes[i] | static_cast<std::uint32_t>(lens[i]) << 16;
  pairs.resize(65536);
  for (std::uint32_t b1 = 0; b1 < 256; ++b1)
    for (std::uint32_t b0 = 0; b0 < 256; ++b0) {
      const std::uint32_t l0 = lens[b0], l1 = lens[b1];
      pairs[b0 | b1 << 8] = (codes[b0] | static_cast<std::uint32_t>(codes[b1]) << l0) | (l0 + l1)
                                                                                            << 26;
    }
  EmitSink emit{nullptr,     0, 0, lit, dcodes[0] | static_cast<std::uint32_t>(dlens[0]) << 16,
                pairs.data()};
  bw.flush();
  bw.exportState(emit.p, emit.acc, emit.count);
  scanSlice(data, n, prevZero, emit);
  emit.put(lit[256]);
  emit.flush();
  bw.importState(emit.p, emit.acc, emit.count);
  if (static_cast<std::size_t>(bw.position() - saved.position()) > storedSize(n)) {
    bw = saved;
    writeStored(bw, data, n, last);
  }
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
  // Stored worst case, plus room for one slice's compressed attempt (at most
  // 13 bits a byte) that is rewound when storing wins, plus the writer's spare.
  return 8 + 25 + 12 + 12 + 6 + f + 5 * (f / 65535 + slices) + 2 * kSliceBytes + 1024;
}

bool encodePng(ConstImageView img, PngBuffer& out) {
  out.size_ = 0;
  if (img.empty() || filteredSize(img.width, img.height) > kMaxFiltered) return false;
  const int w = img.width, h = img.height;
  const std::size_t rowBytes = 1 + static_cast<std::size_t>(w) * 4;
  const std::size_t need = pngMaxSize(w, h);
  if (out.capacity_ < need) {
    out.bytes_.reset();  // release first: two large buffers at once may not fit
    out.bytes_.reset(new std::uint8_t[need]);  // not zero-filled: every byte kept is written
    out.capacity_ = need;
  }
  std::uint8_t* o = out.bytes_.get();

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
  std::vector<std::uint8_t> slice(rowBytes * rowsPerSlice);
  std::vector<std::uint32_t> pairs;
  std::uint32_t adler = 1;
  bool prevZero = false;
  std::uint32_t crc = crc32(0, idat + 4, 6);  // "IDAT" and the zlib header
  const std::uint8_t* crcDone = z + 2;
  for (int y0 = 0; y0 < h; y0 += rowsPerSlice) {
    const int rows = std::min(rowsPerSlice, h - y0);
    std::uint8_t* f = slice.data();
    for (int r = 0; r < rows; ++r) {
      const int y = y0 + r;
      std::uint8_t* d = f + static_cast<std::size_t>(r) * rowBytes;
      const std::uint8_t* cur = img.row(y);
      const std::size_t n = static_cast<std::size_t>(w) * 4;
      if (y == 0) {
        d[0] = 1;  // Sub
        for (std::size_t i = 0; i < 4; ++i) d[1 + i] = cur[i];
        for (std::size_t i = 4; i < n; ++i)
          d[1 + i] = static_cast<std::uint8_t>(cur[i] - cur[i - 4]);
      } else {
        d[0] = 2;  // Up
        const std::uint8_t* up = img.row(y - 1);
        for (std::size_t i = 0; i < n; ++i) d[1 + i] = static_cast<std::uint8_t>(cur[i] - up[i]);
      }
    }
    const std::size_t n = rowBytes * rows;
    adler = adler32(adler, f, n);
    writeSlice(bw, f, n, prevZero, y0 + rows >= h, pairs);
    prevZero = f[n - 1] == 0;
    // Bytes before the writer's position are final (a rewind never goes back
    // past the slice's start), so the chunk CRC runs while they are in cache.
    crc = crc32(crc, crcDone, static_cast<std::size_t>(bw.position() - crcDone));
    crcDone = bw.position();
  }
  bw.alignToByte();
  std::uint8_t* end = bw.position();
  putBE32(end, adler);
  end += 4;
  const std::size_t idatLen = static_cast<std::size_t>(end - z);
  putBE32(idat, static_cast<std::uint32_t>(idatLen));
  putBE32(end, crc32(crc, crcDone, static_cast<std::size_t>(end - crcDone)));
  end += 4;
  putBE32(end, 0);
  std::memcpy(end + 4, "IEND", 4);
  putBE32(end + 8, crc32(0, end + 4, 4));
  end += 12;
  out.size_ = static_cast<std::size_t>(end - o);
  return true;
}

bool encodePng(ConstImageView img, std::vector<std::uint8_t>& out) {
  PngBuffer buf;
  const bool ok = encodePng(img, buf);
  out.assign(buf.data(), buf.data() + buf.size());
  return ok;
}

}  // namespace norvan
