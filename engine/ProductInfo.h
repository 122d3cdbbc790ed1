#pragma once

// The product's name, the maker's notice and the two addresses the program
// hands to the desktop: held here once so that the About box, the Help
// command and the link routines always agree.
namespace brellix::ProductInfo {

// The product name with its version, shown as the main window's caption and
// in the About box.
inline constexpr const char* kProductTitle = "Brellix 2.2";
// One line with the maker's name and a year.
inline constexpr const char* kMakerNotice = "(c) 2026 Brellix";
// The product's web page, opened by Help and by the About box's web link.
inline constexpr const char* kWebPageAddress = "https://brellix.example.org/";
// The support mailbox; the mail link opens a new message to it.
inline constexpr const char* kSupportMailAddress = "support@brellix.example.org";

}  // namespace brellix::ProductInfo
