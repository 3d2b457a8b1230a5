#pragma once

#include "foundation/RGBColor.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// Small static helpers: unique file names, the time stamp of the batch log, the display
// colour of a hue, angle wrapping, byte swapping and memory-block copies.
class CUtils {
public:
    // Makes path name something that does not exist yet: "%s/%s_%05d.%s" (folder, title,
    // N = 2 ... 9999, extension; a name without extension ends in a dot). False with path
    // unchanged when nothing is at path, or when all numbers are taken.
    static bool GetUniqFileName(std::string& path);
    // The local time as "%a %b %d %H:%M:%S %Y", with English day and month names. The day of
    // the month is there so that a log's date names one day.
    static std::string GetCurrentTimeString();
    // A broken-down time in that form.
    static std::string FormatTimeString(const std::tm& time);
    // The colour of hue (degrees) at L* 65 and C* 100 on an sRGB-like display scale.
    static void GetLChColor(double hue, RGBColor& out);
    // a wrapped into [0, 2 pi).
    static double CLipRadian(double a);
    static uint32_t Switch(uint32_t v);
    static uint16_t Switch(uint16_t v);

    static int ScaleX(int v);
    static int ScaleY(int v);
    static void InitScaling() {}
    static void DeleteTempDir() {}
    static bool IsWin9x() { return false; }

    // dst becomes a copy of src (made or resized); a null src disposes dst and nulls it.
    static bool CopyHandle(char** src, char**& dst);
    // A new copy of src; null for a null src or when memory runs out.
    static char** CopyHandle(char** src);
    // Leaves the block's contents as they are.
    static void FillHandle(char** h, unsigned char value);
    // Writes the whole block to path (created or emptied); false when that fails.
    static bool SaveHandle(char** h, const std::string& path);

    // Splits a block of consecutive zero-terminated strings, ending at an empty string, at
    // length, or at a string that runs past length.
    static void MultiToCStrings(unsigned char* buffer, unsigned long length,
                                std::vector<char*>& out);
    // Opens the log "debug_log.txt" in the application folder and adds text to it.
    static void DebugLogOut(const char* text);
    // The application title followed by " item" and " list".
    static void GetSerialFileName(std::string& item, std::string& list);

private:
    static constexpr double kScaleX = 1.0;
    static constexpr double kScaleY = 1.0;
};
