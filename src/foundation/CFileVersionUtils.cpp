/*
 * Init reports whether the version buffer holds data; GetInfo always returns false.
 */
#include "foundation/CFileVersionUtils.h"

bool CFileVersionUtils::Init(const char* /*path*/) {
    return !m_vBuffer.empty();
}

bool CFileVersionUtils::GetInfo(const char* /*name*/, const char*& /*value*/) const {
    (void)m_strText;
    return false;
}
