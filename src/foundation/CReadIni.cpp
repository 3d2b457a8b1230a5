/*
 * Stores both constructor strings, turning null pointers into empty strings.
 */
#include "foundation/CReadIni.h"

CReadIni::CReadIni(const char* first, const char* second)
    : m_strFirst(first ? first : ""), m_strSecond(second ? second : "") {
    (void)m_mapValues;
}
