#pragma once

// What must hold for any bytes given to the core's outside edges: the BMP
// stream reader with the searches and the writer behind it, the picture text
// decoder, brellix-find's file reading, and the reader of definition files.
// The fuzz targets run these on every input and stop on the first failure;
// the unit tests replay the seed corpus and every input that once failed
// through the same functions.
//
// Each function answers an empty text when everything held, else a one-line
// description of what went wrong.

#include <cstddef>
#include <cstdint>
#include <string>

namespace brellix::fuzz {

// LoadFromStream of the bytes, with the transparent colour taken from the
// ignored reserved field (bytes 6-9, minus one: 0 means none); then the
// exact and tolerant searches of the loaded picture in a small fixed buffer
// and of a small fixed picture in the loaded one, compared with a plain scan;
// then a SaveToStream round trip that must give back the same picture.
std::string CheckBmpStream(const uint8_t* data, size_t size);

// Base64ToStream of the bytes as text. A refusal must be for a text that is
// not picture text; an accepted text must re-encode to itself, or (when its
// last group carries stray bits) to a text that decodes to the same bytes.
std::string CheckBase64(const uint8_t* data, size_t size);

// brellix-find's reading of a BMP file, the bytes written to a scratch file;
// a loaded file then plays the screen for a search of a small fixed picture
// over a scope taken from the ignored header fields, compared with a plain
// scan of the same grab.
std::string CheckFindFile(const uint8_t* data, size_t size);

// ReadDefinitionText of the bytes. A refusal leaves the values alone and
// says why in one line of UTF-8; an accepted file passes the save's check
// and writes a text that reads back to the same values, and writes again to
// the same text.
std::string CheckDefinitionFile(const uint8_t* data, size_t size);

// The searches on a screen and a picture (or a colour) the bytes describe,
// with the count of pixel comparisons compiled in: the answer must be a plain
// scan's, and the count within twice a plain scan's plus a small set-up.
// Only in a build of the searches with their count (brellix_image_counted).
std::string CheckSearchCost(const uint8_t* data, size_t size);

}  // namespace brellix::fuzz
