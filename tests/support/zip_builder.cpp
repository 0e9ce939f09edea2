#include "tests/support/zip_builder.h"

#include <stdexcept>

#include <zip.h>

namespace quorlin::testing {

std::string MakeZip(const std::vector<ZipEntry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (target == nullptr) throw std::runtime_error("zip_source_buffer_create failed");
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("zip_open_from_source failed");
    // the archive's bytes stay readable in the source after zip_close
    zip_source_keep(target);
    for (const ZipEntry& entry : entries) {
        zip_source_t* data = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) throw std::runtime_error("zip_file_add failed: " + entry.name);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
    std::string bytes;
    if (zip_source_open(target) != 0) throw std::runtime_error("zip_source_open failed");
    char block[4096];
    zip_int64_t n;
    while ((n = zip_source_read(target, block, sizeof block)) > 0) bytes.append(block, static_cast<std::size_t>(n));
    zip_source_close(target);
    zip_source_free(target);
    zip_error_fini(&error);
    return bytes;
}

std::string DamageAt(std::string archive, const std::string& marker) {
    const std::size_t at = archive.find(marker);
    if (at == std::string::npos) throw std::runtime_error("marker not in the archive: " + marker);
    archive[at] = static_cast<char>(archive[at] ^ 0x20);
    return archive;
}

}  // namespace quorlin::testing
