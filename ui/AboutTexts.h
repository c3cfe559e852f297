// The maker's texts of the About page and its web addresses, kept together so they can be
// changed in one place.
#pragma once

namespace AboutTexts {
// The notice under the logo, filled with the program's year.
inline constexpr const char* MakerNoticeFormat = "Copyright © %i Zespół Orbiton";
inline constexpr const char* TermsOfUse =
    "Program darmowy (freeware) – wolno go używać i rozpowszechniać bez opłat.";
// The home page address and the text its label shows.
inline constexpr const char* HomePageCaption = "www.orbiton.example.com";
inline constexpr const char* HomePageAddress = "http://www.orbiton.example.com/";
// The query "lang=pl&version=%.1f" is appended to this address.
inline constexpr const char* VersionCheckAddress = "http://www.orbiton.example.com/wersja?";
inline constexpr const char* DescriptionAddress = "http://www.orbiton.example.com/orbiton/";
// The embedded pictures of the About page and the window.
inline constexpr const char* LogoResource = "Logo.png";
inline constexpr const char* IconResource = "Orbiton.png";
} // namespace AboutTexts
