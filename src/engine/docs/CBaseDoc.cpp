/*
 * Holds the title that every correction-stage document shares and the default course of a
 * transform, and writes flat keys into a property-list file. TransposeRGBImage wraps a whole image
 * in a Lab cursor, lets the subclass prepare through BuildParam and then runs DoTranspose.
 * DoTranspose copies a region when a destination is given and hands that region to TransposeCore.
 * Load and Save touch the title only for a document whose GetSection is empty. CSaveDoc reads and
 * rewrites its whole file for each key it writes, so OpenFile must first leave a dictionary there.
 */
#include "engine/docs/CBaseDoc.h"

#include "engine/docs/RegionMap.h"
#include "engine/docs/StageProgress.h"
#include "foundation/CAccessRGBImage.h"
#include "foundation/CIniFile.h"
#include "foundation/CPow1by3Table.h"
#include "foundation/CRGBImage.h"
#include "foundation/CRect.h"
#include "platform/NumberText.h"
#include "platform/plist/PlistText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr long kDefaultBlockSide = 256;
constexpr const char* kKeyVersion = "Ver";
constexpr const char* kKeyTitle = "Title";
constexpr const char* kVersionText = "3.0";

// Copies at most kTitleSize - 1 characters and always ends the buffer: a 300-character source
// keeps its first 255, and a null source leaves an empty title.
void copyTitle(char (&dst)[CBaseDoc::kTitleSize], const char* src) {
    size_t n = 0;
    if (src != nullptr) {
        n = strnlen(src, CBaseDoc::kTitleSize - 1);
        std::memcpy(dst, src, n);
    }
    dst[n] = '\0';
}

} // namespace

CBaseDoc::CBaseDoc() {
    m_strTitle[0] = '\0';
}

// The base part of a copy is the title alone; each subclass copies its own settings.
CBaseDoc::CBaseDoc(const CBaseDoc& other) {
    copyTitle(m_strTitle, other.m_strTitle);
}

CBaseDoc& CBaseDoc::operator=(const CBaseDoc& other) {
    if (this != &other) {
        copyTitle(m_strTitle, other.m_strTitle);
    }
    return *this;
}

CBaseDoc::~CBaseDoc() = default;

void CBaseDoc::Init() {
    m_strTitle[0] = '\0';
}

// The base does not compare even the title, so equality rests entirely on the subclass's own
// fields.
bool CBaseDoc::IsEqual(const CBaseDoc* /*other*/) const {
    return true;
}

bool CBaseDoc::IsModifyed() const {
    return false;
}

void CBaseDoc::SetTitle(const char* title) {
    copyTitle(m_strTitle, title);
}

// The whole title with its terminator is copied, at most kTitleSize bytes, into memory the caller
// owns; a null out writes nothing.
void CBaseDoc::GetTitle(char*& out) const {
    if (out != nullptr) {
        std::memcpy(out, m_strTitle, std::strlen(m_strTitle) + 1);
    }
}

// Only a document whose section is empty reads its title here, with the current title as the
// default for a missing key; a subclass with its own section goes straight to true.
bool CBaseDoc::Load(const char* path) {
    const char* section = GetSection();
    if (section != nullptr && section[0] == '\0' && path != nullptr) {
        CIniFile ini(path);
        SetTitle(ini.ReadString(section, kKeyTitle, m_strTitle).c_str());
    }
    return true;
}

// Writes the version and the title in one batch and succeeds only when the commit returns 1; a
// document with its own section, or a null path, writes nothing and succeeds.
bool CBaseDoc::Save(const char* path) {
    const char* section = GetSection();
    if (section != nullptr && section[0] == '\0' && path != nullptr) {
        CIniFile ini(path);
        ini.BeginBatch();
        ini.WriteString(section, kKeyVersion, kVersionText);
        ini.WriteString(section, kKeyTitle, m_strTitle);
        return ini.CommitBatch() == 1;
    }
    return true;
}

bool CBaseDoc::TransposeRGBImage(CRGBImage* image, CPow1by3Table* /*cubeRootTable*/,
                                 const CStdMatrix& rgbToXyz, const CDNGTranspose* transform,
                                 double scale, const tagBATCHOPTIONPARAM* /*batchOption*/,
                                 void* context, PercentProgressProc progress,
                                 std::vector<std::string>* log) {
    if (image == nullptr || image->GetWidth() == 0 || image->GetHeight() == 0) {
        return false;
    }
    // The process-wide table is the one every cursor shares; without it the cursor takes cube
    // roots from the power function.
    CPow1by3Table* table = CPow1by3Table::GetPow1by3Table();
    CAccessRGBImageByLab cursor(image, table, rgbToXyz, nullptr);
    // BuildParam prepares against this very cursor before the transform runs, since a copied
    // document carries its settings only.
    BuildParam(transform, &cursor, log, scale);
    // No destination is given, so the whole image is transformed in place in image mode.
    return DoTranspose(&cursor, nullptr, nullptr, nullptr, context, progress, kModeImage);
}

bool CBaseDoc::BuildParam(const CDNGTranspose* /*transform*/, CAccessRGBImageByLab* /*cursor*/,
                          std::vector<std::string>* /*log*/, double /*scale*/) {
    return true;
}

// A rectangle gives its origin and an extent computed in long, so left 10 and right 110 give width
// 100; without a rectangle the whole cursor from 0, 0; with neither, an empty region.
CBaseDoc::Region CBaseDoc::RegionOf(const CAccessRGBImageByLab* cursor, const CRect* rect) {
    Region r;
    if (rect != nullptr) {
        r.left = rect->left;
        r.top = rect->top;
        r.width = static_cast<long>(rect->right) - rect->left;
        r.height = static_cast<long>(rect->bottom) - rect->top;
    } else if (cursor != nullptr) {
        r.width = static_cast<long>(cursor->GetWidth());
        r.height = static_cast<long>(cursor->GetHeight());
    }
    return r;
}

bool CBaseDoc::DoTranspose(CAccessRGBImageByLab* source, const CRect* sourceRect,
                           CAccessRGBImageByLab* destination, const CRect* destinationRect,
                           void* context, PercentProgressProc progress, short mode) {
    if (source == nullptr) {
        return false;
    }
    if (destination == nullptr) {
        return TransposeCore(source, sourceRect, context, progress, mode);
    }
    // The destination region is filled first, so TransposeCore changes the copy and the source
    // keeps its pixels.
    qv::copyRegion(source, sourceRect, destination, destinationRect);
    return TransposeCore(destination, destinationRect, context, progress, mode);
}

void CBaseDoc::GetUpdateBlockSize(long& width, long& height) const {
    GetDefaultUpdateBlockSize(width, height);
}

bool CBaseDoc::TransposeCore(CAccessRGBImageByLab* cursor, const CRect* rect, void* context,
                             PercentProgressProc progress, short /*mode*/) {
    if (cursor == nullptr) {
        return false;
    }
    // The base does no pixel work; it only walks the region's rows to report progress, so a
    // missing callback or a zero-height region succeeds at once.
    const Region r = RegionOf(cursor, rect);
    if (progress == nullptr) {
        return true;
    }
    for (long i = 0; i < r.height; ++i) {
        // A false from reportProgress ends the transform with false at that row.
        if (!qv::reportProgress(progress, context, qv::rowFraction(i, r.height) * 100.0)) {
            return false;
        }
    }
    return true;
}

// An empty section name is what Load and Save test for before they touch the title.
const char* CBaseDoc::GetSection() const {
    return "";
}

// Blocks of 256 x 256 unless a subclass overrides GetUpdateBlockSize.
void CBaseDoc::GetDefaultUpdateBlockSize(long& width, long& height) {
    width = kDefaultBlockSide;
    height = kDefaultBlockSide;
}

// A null path is kept as empty, on which OpenFile and every write fail.
CSaveDoc::CSaveDoc(const char* path) : m_strPath(path != nullptr ? path : "") {}

CSaveDoc::~CSaveDoc() {
    m_fOpened = false;
}

// While already open, the file is left alone. Otherwise a readable property list, or no file at
// all, is replaced by an empty dictionary, so any earlier keys are lost.
bool CSaveDoc::OpenFile() {
    if (m_fOpened) {
        return true;
    }
    if (m_strPath.empty()) {
        return false;
    }
    qv::PlistValue existing;
    switch (qv::readPlistFile(m_strPath, existing)) {
    case qv::PlistFileStatus::Ok:
    case qv::PlistFileStatus::Missing:
        break;
    case qv::PlistFileStatus::Unreadable:
    case qv::PlistFileStatus::Invalid:
        // Something that is not a property list of ours is not emptied.
        return false;
    }
    if (!qv::writePlistFile(m_strPath, qv::PlistValue(qv::PlistDict()))) {
        return false;
    }
    m_fOpened = true;
    return true;
}

// Only the flag is cleared; the file keeps every key already written, and the writes themselves
// never look at the flag.
void CSaveDoc::CloseFile() {
    m_fOpened = false;
}

// Each key costs a full read, change and rewrite of the file, whose top must be a dictionary; a
// key written twice keeps the later value.
bool CSaveDoc::writeValue(const char* key, qv::PlistValue value) {
    if (key == nullptr || m_strPath.empty()) {
        return false;
    }
    qv::PlistValue top;
    if (qv::readPlistFile(m_strPath, top) != qv::PlistFileStatus::Ok || !top.isDict()) {
        return false;
    }
    (*top.dict())[key] = std::move(value);
    return qv::writePlistFile(m_strPath, top);
}

bool CSaveDoc::WriteInt(const char* /*section*/, const char* key, int value) {
    // Numbers are stored as text, so 42 lands as the string "42".
    return writeValue(key, qv::PlistValue(std::to_string(value)));
}

bool CSaveDoc::WriteDouble(const char* /*section*/, const char* key, double value) {
    return writeValue(key, qv::PlistValue(qv::shortestDoubleText(value)));
}

// A null value is stored as an empty string.
bool CSaveDoc::WriteString(const char* /*section*/, const char* key, const char* value) {
    return writeValue(key, qv::PlistValue(value != nullptr ? value : ""));
}

bool CSaveDoc::WriteDoubleVector(const char* /*section*/, const char* key,
                                 const std::vector<double>& values) {
    // Each element becomes its own text entry in an array under the key.
    qv::PlistArray array;
    for (double v : values) {
        array.emplace_back(qv::shortestDoubleText(v));
    }
    return writeValue(key, qv::PlistValue(std::move(array)));
}
