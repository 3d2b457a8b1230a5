#pragma once

#include "platform/plist/PlistValue.h"

#include <string>
#include <vector>

class CAccessRGBImageByLab;
class CDNGTranspose;
class CPow1by3Table;
class CRGBImage;
class CStdMatrix;
struct CRect;

// Progress of a stage transform, 0 ... 100; a zero result asks the transform to stop.
typedef long (*PercentProgressProc)(double percent, void* param);

// How the batch resizes: kind 1 uses the trimming document's own output size, 2 keeps the
// documents fixed with no resize, 3 fits every image into width x height.
struct tagBATCHOPTIONPARAM {
    long kind = 1;
    long width = 0;
    long height = 0;
};

// The interface of the correction-stage documents. A document keeps its settings apart from
// what BuildParam prepares from them for one image; copies take the settings only, so every
// copy runs BuildParam before it transforms.
class CBaseDoc {
public:
    CBaseDoc();
    CBaseDoc(const CBaseDoc& other);
    CBaseDoc& operator=(const CBaseDoc& other);
    virtual ~CBaseDoc();

    virtual void Init();
    virtual CBaseDoc* NewClone() const = 0;
    // Takes over the settings of a document of the same class; any other source is ignored.
    virtual void Copy(const CBaseDoc* source) = 0;
    virtual bool IsEqual(const CBaseDoc* other) const;
    virtual bool IsModifyed() const;
    virtual void SetTitle(const char* title);
    // Copies the title into the caller's buffer of kTitleSize bytes.
    virtual void GetTitle(char*& out) const;
    virtual bool Load(const char* path);
    virtual bool Save(const char* path);
    // Applies the document to a whole image in place. The cube-root table argument is not
    // used: the process-wide table is.
    virtual bool TransposeRGBImage(CRGBImage* image, CPow1by3Table* cubeRootTable,
                                   const CStdMatrix& rgbToXyz, const CDNGTranspose* transform,
                                   double scale, const tagBATCHOPTIONPARAM* batchOption,
                                   void* context, PercentProgressProc progress,
                                   std::vector<std::string>* log);
    virtual bool BuildParam(const CDNGTranspose* transform, CAccessRGBImageByLab* cursor,
                            std::vector<std::string>* log, double scale);
    // Copies (or resamples) a region of source into destination and transforms it there; without
    // a destination the source region is transformed in place. A null rectangle is the whole
    // image of its cursor.
    virtual bool DoTranspose(CAccessRGBImageByLab* source, const CRect* sourceRect,
                             CAccessRGBImageByLab* destination, const CRect* destinationRect,
                             void* context, PercentProgressProc progress, short mode);
    virtual void GetUpdateBlockSize(long& width, long& height) const;
    virtual bool TransposeCore(CAccessRGBImageByLab* cursor, const CRect* rect, void* context,
                               PercentProgressProc progress, short mode);
    virtual const char* GetSection() const;

    static void GetDefaultUpdateBlockSize(long& width, long& height);

    static constexpr int kTitleSize = 256;
    // Transform modes: a whole image, or a preview rendering that may draw its aids.
    static constexpr short kModeImage = 1;
    static constexpr short kModePreview = 2;

protected:
    // The region a transform works on: the rectangle, or the whole image of the cursor.
    struct Region {
        long left = 0;
        long top = 0;
        long width = 0;
        long height = 0;
    };
    static Region RegionOf(const CAccessRGBImageByLab* cursor, const CRect* rect);

    char m_strTitle[kTitleSize];
};

// Writes flat keys into a property-list file. The section arguments are accepted for the
// interface's sake and ignored: every key lands at the top level.
class CSaveDoc {
public:
    explicit CSaveDoc(const char* path);
    virtual ~CSaveDoc();

    bool OpenFile();
    void CloseFile();
    bool WriteInt(const char* section, const char* key, int value);
    bool WriteDouble(const char* section, const char* key, double value);
    bool WriteString(const char* section, const char* key, const char* value);
    bool WriteDoubleVector(const char* section, const char* key, const std::vector<double>& values);

private:
    bool writeValue(const char* key, qv::PlistValue value);

    std::string m_strPath;
    bool m_fOpened = false;
};
