#include "moviemaker/records/lib_replace_info.h"

#include <new>

CLibReplaceInfo::~CLibReplaceInfo() {
    delete[] text_groups;
    if (source_infos)
        for (std::int32_t i = 0; i < source_info_count; ++i) delete source_infos[i];
    delete[] source_infos;
    delete[] pointers;
}

CTextInfoExt* CLibReplaceInfo::AllocTextGroups(std::int32_t n) {
    text_group_count = n;
    delete[] text_groups;
    text_groups = n > 0 ? new (std::nothrow) CTextInfoExt[static_cast<std::size_t>(n)] : nullptr;
    return text_groups;
}

CSourceInfoExt** CLibReplaceInfo::AllocSourceInfos(std::int32_t n) {
    if (source_infos)
        for (std::int32_t i = 0; i < source_info_count; ++i) delete source_infos[i];
    delete[] source_infos;
    source_infos = nullptr;
    source_info_count = n;
    if (n <= 0) return nullptr;
    source_infos = new (std::nothrow) CSourceInfoExt*[static_cast<std::size_t>(n)]();
    if (!source_infos) return nullptr;
    for (std::int32_t i = 0; i < n; ++i) {
        source_infos[i] = new (std::nothrow) CSourceInfoExt;
        if (!source_infos[i]) {
            for (std::int32_t k = 0; k < i; ++k) delete source_infos[k];
            delete[] source_infos;
            source_infos = nullptr;
            return nullptr;
        }
    }
    return source_infos;
}

void** CLibReplaceInfo::AllocPointerArray(std::int32_t n) {
    pointer_count = n;
    delete[] pointers;
    pointers = n > 0 ? new (std::nothrow) void*[static_cast<std::size_t>(n)]() : nullptr;
    return pointers;
}
