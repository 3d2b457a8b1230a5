/*
 * Writes lossless JPEG streams for decoder tests. encode first turns each sample into a predicted
 * difference, split per component into a category and extra bits. It then builds one Huffman table
 * per component from those categories. Finally it emits SOI, an optional APP0 and DQT, the frame
 * header and DHT segments in either order, one or two scans of entropy-coded data, and EOI. Apart
 * from the predictor, the LJpegOptions switches change only what headers and markers are written;
 * the coded data always uses 16-bit differences and the real tables.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qv::test {

// A lossless JPEG encoder (ITU-T T.81 process 14, SOF3) for decoder fixtures: 16-bit samples,
// component-interleaved lines, one Huffman table per component built from the data. The
// switches each break one rule a strict decoder checks.
struct LJpegOptions {
    int predictor = 1;          // 1 ... 7, written into the scan header and used to code
    bool soi = true;            // start with SOI
    int precision = 16;         // P of the frame header (coding always uses 16 bits)
    int firstComponentId = 0;   // component identifiers start here
    int sampling = 0x11;        // sampling byte of every component
    int pointTransform = 0;     // Al of the scan header
    bool appSegment = false;    // an APP0 and a DQT segment before the frame
    bool dhtBeforeFrame = false;
    bool twoTablesInOneDht = false; // the first DHT segment carries a second table
    bool emptyLastTable = false;    // the last component's DHT has no codes
    bool hugeCategorySymbol = false; // a table symbol of 17
    bool secondScan = false;        // the scan is repeated before EOI
    bool eoiBeforeScan = false;     // EOI right after the tables
    bool scanHeaderLength = true;   // false: Ls off by one
    int lines = -1;                 // Y written in the frame header (default: the real one)
};

class LJpegEncoder {
public:
    // samples: lines x width x components values, each line component-interleaved.
    static std::vector<uint8_t> encode(const std::vector<uint16_t>& samples, int width, int lines,
                                       int components, const LJpegOptions& o = {}) {
        std::vector<std::vector<int>> categories(components);
        std::vector<std::vector<uint32_t>> bits(components);
        differences(samples, width, lines, components, o.predictor, categories, bits);

        std::vector<Table> tables(components);
        for (int c = 0; c < components; ++c) {
            tables[c] = buildTable(categories[c]);
        }

        std::vector<uint8_t> out;
        if (o.soi) {
            marker(out, 0xD8);
        }
        if (o.appSegment) {
            marker(out, 0xE0);
            // The length 6 counts the length word and the four letters. The DQT's length 3 leaves
            // room for one byte and no table values.
            word(out, 6);
            out.insert(out.end(), {'J', 'F', 'I', 'F'});
            marker(out, 0xDB);
            word(out, 3);
            out.push_back(0);
        }
        auto frame = [&]() {
            marker(out, 0xC3);
            // Lf is 8 plus 3 per component, so three components give 17.
            word(out, 8 + 3 * components);
            out.push_back(static_cast<uint8_t>(o.precision));
            word(out, o.lines >= 0 ? o.lines : lines);
            word(out, width);
            out.push_back(static_cast<uint8_t>(components));
            for (int c = 0; c < components; ++c) {
                out.push_back(static_cast<uint8_t>(o.firstComponentId + c));
                out.push_back(static_cast<uint8_t>(o.sampling));
                out.push_back(0);
            }
        };
        auto dhts = [&]() {
            for (int c = 0; c < components; ++c) {
                Table t = tables[c];
                // An emptied table is only written out: the entropy data still uses the real
                // table.
                if (o.emptyLastTable && c == components - 1) {
                    t = Table{};
                }
                std::vector<uint8_t> body = dhtBody(t, c, o.hugeCategorySymbol && c == 0);
                size_t length = body.size() + 2;
                // The first segment then carries table 0 twice, the copy always taken from the
                // real table, and its length covers both bodies.
                if (o.twoTablesInOneDht && c == 0) {
                    std::vector<uint8_t> second = dhtBody(tables[c], c, false);
                    body.insert(body.end(), second.begin(), second.end());
                    length = body.size() + 2;
                }
                marker(out, 0xC4);
                word(out, static_cast<int>(length));
                out.insert(out.end(), body.begin(), body.end());
            }
        };
        if (o.dhtBeforeFrame) {
            dhts();
            frame();
        } else {
            frame();
            dhts();
        }
        if (o.eoiBeforeScan) {
            marker(out, 0xD9);
            return out;
        }
        const int scans = o.secondScan ? 2 : 1;
        for (int s = 0; s < scans; ++s) {
            marker(out, 0xDA);
            // Ls is 6 plus 2 per component, so three components give 12, or 13 when
            // scanHeaderLength is false.
            word(out, 6 + 2 * components + (o.scanHeaderLength ? 0 : 1));
            out.push_back(static_cast<uint8_t>(components));
            for (int c = 0; c < components; ++c) {
                // Selectors always count from 0, not from firstComponentId. Component c names
                // Huffman table c in the high nibble.
                out.push_back(static_cast<uint8_t>(c));
                out.push_back(static_cast<uint8_t>(c << 4));
            }
            out.push_back(static_cast<uint8_t>(o.predictor));
            out.push_back(0);
            // Al is only declared: the differences were taken from unshifted samples.
            out.push_back(static_cast<uint8_t>(o.pointTransform & 0x0F));
            entropy(out, categories, bits, tables, width * lines, components);
        }
        marker(out, 0xD9);
        return out;
    }

private:
    struct Table {
        int length[17] = {}; // code length per category, 0 when unused
        uint32_t code[17] = {};
        std::vector<int> order; // categories in canonical order
    };

    static void marker(std::vector<uint8_t>& out, int m) {
        out.push_back(0xFF);
        out.push_back(static_cast<uint8_t>(m));
    }
    static void word(std::vector<uint8_t>& out, int v) {
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    }

    // ra is the left neighbour, rb the one above and rc the one above-left. Any predictor outside
    // 1 to 6 falls to the average. For ra 100, rb 110, rc 90, predictor 4 gives 120, 5 gives 110,
    // 6 gives 115 and 7 gives 105.
    static int predict(int predictor, int ra, int rb, int rc) {
        switch (predictor) {
        case 1: return ra;
        case 2: return rb;
        case 3: return rc;
        case 4: return ra + rb - rc;
        case 5: return ra + ((rb - rc) >> 1);
        case 6: return rb + ((ra - rc) >> 1);
        default: return (ra + rb) / 2;
        }
    }

    // The category (bit count) and the extra bits of every sample's difference, modulo 65,536.
    static void differences(const std::vector<uint16_t>& s, int width, int lines, int nf,
                            int predictor, std::vector<std::vector<int>>& categories,
                            std::vector<std::vector<uint32_t>>& bits) {
        auto at = [&](int y, int x, int c) { return int(s[(size_t(y) * width + x) * nf + c]); };
        for (int y = 0; y < lines; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < nf; ++c) {
                    int p;
                    // The first sample is predicted as 32768, the rest of the first line from the
                    // left, and the first column from above. Only the other samples use the chosen
                    // predictor.
                    if (y == 0 && x == 0) {
                        p = 32768;
                    } else if (y == 0) {
                        p = at(y, x - 1, c);
                    } else if (x == 0) {
                        p = at(y - 1, x, c);
                    } else {
                        p = predict(predictor, at(y, x - 1, c), at(y - 1, x, c), at(y - 1, x - 1, c));
                    }
                    // Wrapping to 16 bits and reading the result as signed keeps d in -32768 to
                    // 32767. A difference of exactly 32768 takes category 16 with no extra bits.
                    const int diff = (at(y, x, c) - p) & 0xFFFF;
                    int d = diff >= 32768 ? diff - 65536 : diff;
                    int cat = 0;
                    uint32_t extra = 0;
                    if (diff == 32768) {
                        cat = 16;
                    } else {
                        // The category is the bit count of the magnitude: 5 and -5 both give 3. A
                        // negative d is sent as d + 2^cat - 1, so -5 goes out as 010 and 5 as 101.
                        for (int a = d < 0 ? -d : d; a > 0; a >>= 1) {
                            ++cat;
                        }
                        extra = d >= 0 ? uint32_t(d) : uint32_t(d + (1 << cat) - 1);
                    }
                    categories[c].push_back(cat);
                    bits[c].push_back(extra);
                }
            }
        }
    }

    // Huffman code lengths from the frequencies, a reserved symbol keeping the all-ones code
    // away from the data; uniform lengths when the tree would be deeper than 16.
    static Table buildTable(const std::vector<int>& cats) {
        // Symbols 0 to 16 are categories. With no samples only the reserved symbol is used, and
        // the uniform branch gives it length 1.
        std::vector<uint64_t> freq(18, 0);
        for (int c : cats) {
            ++freq[c];
        }
        freq[17] = 1; // reserved
        std::vector<int> used;
        for (int i = 0; i < 18; ++i) {
            if (freq[i]) {
                used.push_back(i);
            }
        }
        std::vector<int> len(18, 0);
        struct Node {
            uint64_t f;
            std::vector<int> syms;
        };
        std::vector<Node> nodes;
        for (int i : used) {
            nodes.push_back({freq[i], {i}});
        }
        while (nodes.size() > 1) {
            // Each merge takes the two least frequent nodes and lengthens every symbol under them
            // by one. Categories 0,0,0,1 give frequencies 3, 1 and 1 for 0, 1 and 17, so 0 gets
            // length 1 while 1 and 17 get length 2.
            std::sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) { return a.f > b.f; });
            Node a = nodes.back();
            nodes.pop_back();
            Node b = nodes.back();
            nodes.pop_back();
            for (int i : a.syms) ++len[i];
            for (int i : b.syms) ++len[i];
            a.syms.insert(a.syms.end(), b.syms.begin(), b.syms.end());
            nodes.push_back({a.f + b.f, a.syms});
        }
        int maxLen = 0;
        for (int i : used) maxLen = std::max(maxLen, len[i]);
        if (maxLen > 16 || used.size() == 1) {
            int l = 1;
            while ((size_t(1) << l) < used.size() + 1) ++l;
            for (int i : used) len[i] = l;
            maxLen = l;
        }
        // The reserved symbol takes a longest code, so it ends up last in canonical order.
        for (int i : used) {
            if (len[i] == maxLen && i != 17) {
                std::swap(len[i], len[17]);
                break;
            }
        }
        Table t;
        std::vector<int> order = used;
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            return len[a] != len[b] ? len[a] < len[b] : (a == 17 ? false : (b == 17 ? true : a < b));
        });
        uint32_t code = 0;
        int current = order.empty() ? 0 : len[order[0]];
        // Codes count up from 0 and shift left whenever the length grows. In the example above, 0
        // gets 0, 1 gets 10, and 17 takes 11, which is used up but kept out of the table.
        for (int sym : order) {
            while (current < len[sym]) {
                code <<= 1;
                ++current;
            }
            if (sym != 17) {
                t.length[sym] = len[sym];
                t.code[sym] = code;
                t.order.push_back(sym);
            }
            ++code;
        }
        return t;
    }

    static std::vector<uint8_t> dhtBody(const Table& t, int id, bool hugeSymbol) {
        std::vector<uint8_t> body;
        // Class 0 with the destination id, then the number of codes of each length from 1 to 16,
        // then the symbols in canonical order. An empty table gives the id and sixteen zeros.
        body.push_back(static_cast<uint8_t>(id));
        int counts[17] = {};
        for (int sym : t.order) ++counts[t.length[sym]];
        for (int l = 1; l <= 16; ++l) body.push_back(static_cast<uint8_t>(counts[l]));
        for (int sym : t.order) body.push_back(static_cast<uint8_t>(hugeSymbol && sym == t.order[0] ? 17 : sym));
        return body;
    }

    static void entropy(std::vector<uint8_t>& out, const std::vector<std::vector<int>>& cats,
                        const std::vector<std::vector<uint32_t>>& bits,
                        const std::vector<Table>& tables, int samples, int nf) {
        uint32_t acc = 0;
        int filled = 0;
        // Bits go in most significant first, and every completed 0xFF byte is followed by a
        // stuffed 0x00.
        auto put = [&](uint32_t value, int n) {
            for (int i = n - 1; i >= 0; --i) {
                acc = (acc << 1) | ((value >> i) & 1);
                if (++filled == 8) {
                    out.push_back(static_cast<uint8_t>(acc));
                    if ((acc & 0xFF) == 0xFF) out.push_back(0);
                    acc = 0;
                    filled = 0;
                }
            }
        };
        for (int i = 0; i < samples; ++i) {
            for (int c = 0; c < nf; ++c) {
                const int cat = cats[c][i];
                put(tables[c].code[cat], tables[c].length[cat]);
                // Extra bits follow only for categories 1 to 15; categories 0 and 16 carry none.
                if (cat > 0 && cat < 16) put(bits[c][i], cat);
            }
        }
        // The last byte is padded with 1 bits: with three bits pending, five ones are added.
        if (filled > 0) put(0xFF, 8 - filled);
    }
};

} // namespace qv::test
