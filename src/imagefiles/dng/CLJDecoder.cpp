/*
 * Decodes a lossless JPEG stream in one restricted form: 16-bit precision, two or three components
 * each sampled 1x1, one table per component, and a single scan with predictor 1. Do resets the
 * result and runs a fresh decoder. DoAnalysis then handles markers until EOI or the first error,
 * and the handlers need SOI, then the SOF3 frame header, before any DHT or SOS. CInBitStream
 * supplies bytes, words and bits, skips the zero stuffed after 0xFF, and records only its first
 * failure, which the decoder reports as Error_Buffer. Samples go into result.samples as
 * interleaved 16-bit values, line after line.
 */
#include "imagefiles/dng/CLJDecoder.h"

#include <algorithm>

namespace {

// These are the JPEG marker codes the decoder acts on. Any other marker makes GetMaker return 0,
// and the search for 0xFF resumes.
constexpr int kSOF3 = 0xC3;
constexpr int kDHT = 0xC4;
constexpr int kSOI = 0xD8;
constexpr int kEOI = 0xD9;
constexpr int kSOS = 0xDA;
constexpr uint16_t kPrecision = 16;
constexpr int kMaxCodeLength = 16;
constexpr int kMaxCategory = 16;
// Category 16 carries no extra bits; its difference is fixed at 32768.
constexpr uint16_t kCategory16Difference = 32768;

} // namespace

// ---- bit reader ----

CInBitStream::CInBitStream(const uint8_t* data, size_t length)
    : m_pCurrent(data), m_pEnd(data + length), m_fDataLeft(length > 0) {}

// Only the first failing operation is kept; later failures do not overwrite it.
void CInBitStream::raise(const char* operation) {
    if (!m_Error.raised) {
        m_Error.raised = true;
        m_Error.operation = operation;
    }
}

// Leaves a partly read byte (and the stuffed zero behind a 0xFF) for the next whole byte.
bool CInBitStream::moveToWholeByte() {
    // A bit index of 7 means no bit of the current byte has been used yet.
    if (m_nBitIndex != 7) {
        // Two bytes are skipped when the byte just read was 0xFF followed by its stuffed zero.
        m_pCurrent += m_fNoStuffedByte ? 1 : 2;
        m_fNoStuffedByte = true;
        m_nBitIndex = 7;
        if (m_pCurrent >= m_pEnd) {
            m_pCurrent = m_pEnd;
            m_fDataLeft = false;
        }
    }
    return m_fDataLeft;
}

int CInBitStream::GetByte() {
    // Once any error is raised, every read returns 0.
    if (m_Error.raised || !m_fDataLeft || !moveToWholeByte()) {
        raise("GetByte");
        return 0;
    }
    const int value = *m_pCurrent++;
    m_fNoStuffedByte = true;
    if (m_pCurrent >= m_pEnd) {
        m_fDataLeft = false;
    }
    return value;
}

int CInBitStream::GetWord() {
    // Two bytes must be left after realigning; a single trailing byte is a failure, not half a
    // word.
    if (m_Error.raised || !m_fDataLeft || !moveToWholeByte() || m_pEnd - m_pCurrent < 2) {
        raise("GetWord");
        return 0;
    }
    const int value = (m_pCurrent[0] << 8) | m_pCurrent[1];
    m_pCurrent += 2;
    m_fNoStuffedByte = true;
    if (m_pCurrent >= m_pEnd) {
        m_fDataLeft = false;
    }
    return value;
}

int CInBitStream::GetBits(int n) {
    if (n <= 0) {
        return 0;
    }
    int value = 0;
    for (int i = 0; i < n; ++i) {
        // An index below 0 means the current byte is used up, so the reader steps past it and past
        // any stuffed zero.
        if (m_nBitIndex < 0) {
            m_pCurrent += m_fNoStuffedByte ? 1 : 2;
            m_fNoStuffedByte = true;
            m_nBitIndex = 7;
            if (m_pCurrent >= m_pEnd) {
                m_pCurrent = m_pEnd;
                m_fDataLeft = false;
            }
        }
        if (m_Error.raised || m_pCurrent >= m_pEnd) {
            m_fDataLeft = false;
            raise("GetBits");
            return 0;
        }
        // 0xFF followed by a non-zero byte is a marker inside the coded data. The negated marker
        // code is returned and no bit is consumed. A 0xFF as the very last byte is read as plain
        // data.
        if (*m_pCurrent == 0xFF && m_pEnd - m_pCurrent >= 2) {
            if (m_pCurrent[1] != 0x00) {
                return -static_cast<int>(m_pCurrent[1]);
            }
            // A zero after 0xFF is stuffing; this flag makes the reader skip it when it leaves
            // this byte.
            m_fNoStuffedByte = false;
        }
        value = (value << 1) | ((*m_pCurrent & kBitTestMaskT[m_nBitIndex]) ? 1 : 0);
        --m_nBitIndex;
    }
    return value;
}

// ---- decoder ----

bool CLJDecoder::Do(const uint8_t* data, size_t length, tagLJDecodeData& result) {
    // The header fields and the error are zeroed first, so a failed decode reports no stale sizes.
    result.samplesPerLine = 0;
    result.lines = 0;
    result.precision = 0;
    result.components = 0;
    result.error = 0;
    CLJDecoder decoder;
    // A local decoder is used so that no state carries over between calls.
    decoder.DoDecord(data, length, result);
    return result.error == 0;
}

void CLJDecoder::setError(int code) {
    // Only the first error code is kept.
    if (m_pResult && m_pResult->error == 0) {
        m_pResult->error = static_cast<int16_t>(code);
    }
}

bool CLJDecoder::bufferFailed() {
    if (m_pStream->GetError().raised) {
        setError(Error_Buffer);
        return true;
    }
    return false;
}

bool CLJDecoder::DoDecord(const uint8_t* data, size_t length, tagLJDecodeData& result) {
    // A null pointer is treated as empty input.
    m_pStream = std::make_unique<CInBitStream>(data, data ? length : 0);
    m_nLength = data ? length : 0;
    m_pResult = &result;
    m_fSOI = false;
    m_Tables.clear();
    m_nMaxH = m_nMaxV = 0;
    m_fScanDecoded = false;
    return DoAnalysis();
}

bool CLJDecoder::DoAnalysis() {
    if (!m_pStream || !m_pResult) {
        return false;
    }
    // AnalysisMarker returns true at EOI or on any error. A stream without EOI therefore ends when
    // reading fails.
    while (!AnalysisMarker()) {
    }
    return m_pResult->error == 0;
}

int CLJDecoder::GetMaker() {
    for (;;) {
        const int byte = m_pStream->GetByte();
        if (bufferFailed()) {
            return 0;
        }
        // Bytes other than 0xFF are passed over, including the payloads of segments that are not
        // handled.
        if (byte != 0xFF) {
            continue;
        }
        const int marker = m_pStream->GetByte();
        if (bufferFailed()) {
            return 0;
        }
        switch (marker) {
        case kSOF3:
        case kDHT:
        case kSOI:
        case kEOI:
        case kSOS:
            return marker;
        default:
            return 0;
        }
    }
}

bool CLJDecoder::AnalysisMarker() {
    const int marker = GetMaker();
    switch (marker) {
    case kSOF3:
        AnalysisFrame();
        break;
    case kDHT:
        AnalysisDHT();
        break;
    case kSOI:
        m_fSOI = true;
        break;
    case kSOS:
        AnalysisSOS();
        break;
    case kEOI:
        // EOI without a decoded scan is an error; after a scan it ends the loop with success.
        if (!m_fScanDecoded) {
            setError(Error_NoScan);
        }
        return true;
    default:
        break;
    }
    bufferFailed();
    // A segment that leaves a partly read byte at the end of the data is rejected.
    if (m_pResult->error == 0 && m_pStream->GetBitIndex() != 7 && m_pStream->AtOrBeyondEnd()) {
        setError(Error_EndInByte);
    }
    return m_pResult->error != 0;
}

void CLJDecoder::AnalysisFrame() {
    if (!m_fSOI) {
        setError(Error_NoSOI);
        return;
    }
    tagLJDecodeData& r = *m_pResult;
    const int lf = m_pStream->GetWord();
    r.precision = static_cast<uint16_t>(m_pStream->GetByte());
    r.lines = static_cast<uint16_t>(m_pStream->GetWord());
    r.samplesPerLine = static_cast<uint16_t>(m_pStream->GetWord());
    r.components = static_cast<uint16_t>(m_pStream->GetByte());
    if (bufferFailed()) {
        return;
    }
    // The frame length must be 8 plus 3 per component, for example 17 for three components.
    if (r.precision != kPrecision || r.lines == 0 || r.samplesPerLine == 0 ||
        (r.components != 2 && r.components != 3) || lf != 8 + 3 * r.components) {
        setError(Error_Frame);
        return;
    }
    // There is one table slot per component. Its code list stays empty until a DHT fills it, which
    // AnalysisSOS checks.
    m_Tables.assign(r.components, tagHuffmanDecodeTable());
    m_nMaxH = m_nMaxV = 0;
    for (int i = 0; i < r.components; ++i) {
        const int id = m_pStream->GetByte();
        const int sampling = m_pStream->GetByte();
        const int tq = m_pStream->GetByte();
        if (bufferFailed()) {
            return;
        }
        // Component ids must run 0, 1, 2 in order, with 1x1 sampling (0x11) and quantisation
        // selector 0.
        if (id != i || sampling != 0x11 || tq != 0) {
            setError(Error_Frame);
            return;
        }
        m_Tables[i].h = 1;
        m_Tables[i].v = 1;
        m_nMaxH = std::max<uint8_t>(m_nMaxH, 1);
        m_nMaxV = std::max<uint8_t>(m_nMaxV, 1);
    }
}

// Tables and scans need SOI and a valid frame header before them.
bool CLJDecoder::frameReady() {
    if (!m_fSOI) {
        setError(Error_NoSOI);
        return false;
    }
    const tagLJDecodeData& r = *m_pResult;
    // A zero precision or size means no frame header has been accepted yet.
    if (r.precision == 0 || r.lines == 0 || r.samplesPerLine == 0 || m_Tables.empty() ||
        m_nMaxH == 0 || m_nMaxV == 0) {
        setError(Error_NoFrame);
        return false;
    }
    return true;
}

void CLJDecoder::AnalysisDHT() {
    if (!frameReady()) {
        return;
    }
    const int lh = m_pStream->GetWord();
    const int classAndId = m_pStream->GetByte();
    if (bufferFailed()) {
        return;
    }
    const int id = classAndId & 0x0F;
    // Only tables whose class nibble is 0 are accepted, and the id must name an existing
    // component.
    if ((classAndId >> 4) != 0 || id >= static_cast<int>(m_Tables.size())) {
        setError(Error_DHT);
        return;
    }
    int counts[kMaxCodeLength + 1] = {};
    int n = 0;
    for (int l = 1; l <= kMaxCodeLength; ++l) {
        counts[l] = m_pStream->GetByte();
        n += counts[l];
    }
    if (bufferFailed()) {
        return;
    }
    // The length is 2 for itself, plus 1 for class/id, 16 counts and one byte per symbol: 12
    // symbols give 31.
    if (lh != n + 19) {
        setError(Error_DHT);
        return;
    }
    tagHuffmanDecodeTable table;
    table.h = m_Tables[id].h;
    table.v = m_Tables[id].v;
    table.codes.reserve(n);
    int32_t code = 0;
    // Codes are assigned canonically. Codes of one length are consecutive, and the next length
    // starts from the following value shifted left. Counts 0, 2, 1 give 00 and 01 at length 2 and
    // 100 at length 3.
    for (int l = 1; l <= kMaxCodeLength; ++l) {
        table.firstCode[l] = code;
        table.count[l] = counts[l];
        table.firstIndex[l] = static_cast<int32_t>(table.codes.size());
        for (int k = 0; k < counts[l]; ++k) {
            table.codes.push_back({static_cast<uint16_t>(l), static_cast<uint16_t>(code), 0});
            ++code;
        }
        code <<= 1;
    }
    for (tagHuffmanDecodeData& entry : table.codes) {
        const int symbol = m_pStream->GetByte();
        if (bufferFailed()) {
            return;
        }
        // A category names how many bits follow; above 16 no 16-bit difference can be coded.
        if (symbol > kMaxCategory) {
            setError(Error_DHT);
            return;
        }
        entry.symbol = static_cast<uint8_t>(symbol);
    }
    // The slot is replaced only after every symbol has been read and checked, so a failing DHT
    // leaves the earlier table in place.
    m_Tables[id] = std::move(table);
}

void CLJDecoder::AnalysisSOS() {
    if (!frameReady()) {
        return;
    }
    const tagLJDecodeData& r = *m_pResult;
    // Every component needs a table before the scan.
    for (const tagHuffmanDecodeTable& table : m_Tables) {
        if (table.codes.empty()) {
            setError(Error_NoCodes);
            return;
        }
    }
    // Only one scan is decoded per image.
    if (m_fScanDecoded) {
        setError(Error_Scan);
        return;
    }
    const int nf = static_cast<int>(m_Tables.size());
    const int ls = m_pStream->GetWord();
    const int ns = m_pStream->GetByte();
    if (bufferFailed()) {
        return;
    }
    // The scan length must be 6 plus 2 per component (12 for three), and every component must be
    // in the scan.
    if (ls != 6 + 2 * nf || ns != nf) {
        setError(Error_Scan);
        return;
    }
    tagScanHeader scan;
    scan.tableSelector.resize(nf);
    for (int k = 0; k < nf; ++k) {
        const int selector = m_pStream->GetByte();
        const int tables = m_pStream->GetByte();
        if (bufferFailed()) {
            return;
        }
        // Component k must name table k in the upper nibble; the lower nibble is not checked.
        if (selector != k || (tables >> 4) != k) {
            setError(Error_Scan);
            return;
        }
        scan.tableSelector[k] = static_cast<uint8_t>(tables >> 4);
    }
    const int ss = m_pStream->GetByte();
    m_pStream->GetByte(); // Se has no meaning in a lossless scan
    const int ahal = m_pStream->GetByte();
    if (bufferFailed()) {
        return;
    }
    // The predictor field must be 1, and the low nibble of Ah/Al, the point transform, must be 0.
    if (ss != 1 || (ahal & 0x0F) != 0) {
        setError(Error_Scan);
        return;
    }
    scan.predictor = 1;
    scan.pointTransform = 0;
    // Every component starts its prediction from 1 << 15, which is 32768.
    scan.running.assign(nf, static_cast<uint16_t>(1u << (r.precision - 1)));
    if (Decode(scan)) {
        m_fScanDecoded = true;
    }
}

bool CLJDecoder::Decode(tagScanHeader& scan) {
    tagLJDecodeData& r = *m_pResult;
    const uint64_t lineValues = uint64_t(r.samplesPerLine) * r.components;
    const uint64_t values = lineValues * r.lines;
    // A frame larger than its stream could code would only allocate a huge block of guesses.
    if (values > kMaxSamplesPerByte * m_nLength || !r.samples.Alloc(2, values)) {
        setError(Error_Memory);
        return false;
    }
    uint16_t* samples = r.samples.As<uint16_t>();
    scan.cursor = samples;
    // With 1x1 sampling both maxima are 1, so rows equal lines and there is one MCU per sample
    // column.
    const uint32_t rows = (r.lines + m_nMaxV - 1) / m_nMaxV;
    const uint32_t mcus = (r.samplesPerLine + m_nMaxH - 1) / m_nMaxH;
    for (uint32_t i = 0; i < rows; ++i) {
        if (i > 0) {
            // The first prediction of each row is the first pixel of the row above, component by
            // component. Within a row, each sample predicts the next one.
            const uint16_t* above = samples + (i - 1) * lineValues;
            for (size_t c = 0; c < scan.running.size(); ++c) {
                scan.running[c] = above[c];
            }
        }
        for (uint32_t x = 0; x < mcus; ++x) {
            DecodeMCU(scan);
        }
        // Errors are checked once per row. A failing row still writes all its samples, with zero
        // differences, before decoding stops.
        if (bufferFailed()) {
            return false;
        }
    }
    return r.error == 0;
}

void CLJDecoder::DecodeMCU(tagScanHeader& scan) {
    for (size_t c = 0; c < m_Tables.size(); ++c) {
        // With 1x1 sampling this is one sample per component, interleaved in component order.
        const int blocks = m_Tables[c].h * m_Tables[c].v;
        for (int b = 0; b < blocks; ++b) {
            DecodeHuffmanBlock(scan, static_cast<int>(c));
        }
    }
}

void CLJDecoder::DecodeHuffmanBlock(tagScanHeader& scan, int component) {
    const int s = Decode1HuffmanCode(scan, component);
    int difference = 0;
    // A negative s means a marker was reached; it leaves the difference at 0.
    if (s == kMaxCategory) {
        difference = kCategory16Difference;
    } else if (s > 0) {
        const int v = m_pStream->GetBits(s);
        if (v >= 0) {
            // Extra bits whose top bit is 1 are the value itself; otherwise the value is negative.
            // For s = 3 and v = 2 (010), the difference is 2 - 8 + 1 = -5.
            difference = (v & (1 << (s - 1))) ? v : v - (1 << s) + 1;
        }
    }
    uint16_t& running = scan.running[component];
    // Arithmetic is modulo 65536, so 32768 + 32768 wraps to 0.
    running = static_cast<uint16_t>((running + difference) & 0xFFFF);
    *scan.cursor++ = running;
}

int CLJDecoder::Decode1HuffmanCode(tagScanHeader& scan, int component) {
    const tagHuffmanDecodeTable& table = m_Tables[scan.tableSelector[component]];
    int32_t code = 0;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
        // One bit at a time is added to the code until it falls among the codes of that length.
        const int bit = m_pStream->GetBits(1);
        if (bit < 0) {
            return bit;
        }
        if (m_pStream->GetError().raised) {
            return 0;
        }
        code = (code << 1) | bit;
        const int32_t offset = code - table.firstCode[length];
        // The offset from the first code of this length picks the symbol. With codes 00 and 01 at
        // length 2, code 01 is offset 1.
        if (offset >= 0 && offset < table.count[length]) {
            return table.codes[table.firstIndex[length] + offset].symbol;
        }
    }
    // No match within 16 bits gives category 0, which is a difference of 0.
    return 0;
}
