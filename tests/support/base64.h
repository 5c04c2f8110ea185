// Base64 with the standard alphabet and padding, as transport blocks hold
// it: for the tests and fuzz targets that write such blocks. Header only, so
// that both kinds of build can take it.
#ifndef TARNWICK_BASE64_H
#define TARNWICK_BASE64_H

#include <cstddef>
#include <cstdint>
#include <string>

inline std::string base64(const uint8_t *data, size_t size) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < size; i += 3) {
        uint32_t w = uint32_t{data[i]} << 16;
        if (i + 1 < size) w |= uint32_t{data[i + 1]} << 8;
        if (i + 2 < size) w |= data[i + 2];
        text += alphabet[w >> 18 & 63];
        text += alphabet[w >> 12 & 63];
        text += i + 1 < size ? alphabet[w >> 6 & 63] : '=';
        text += i + 2 < size ? alphabet[w & 63] : '=';
    }
    return text;
}

inline std::string base64(const std::string &bytes) {
    return base64(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

#endif
