#pragma once
// The installer's message texts. They are also the keys of the catalogue lookup, so they stay
// exactly as written here, spaces and punctuation included.

namespace kal::msg {

inline constexpr char16_t WAARSCHUWING[] = u"WAARSCHUWING";
inline constexpr char16_t INSTALLATIE_NIET_VOLTOOID[] = u"De installatie is niet voltooid.";
inline constexpr char16_t BENT_U_ZEKER[] = u"Bent u zeker ?";
inline constexpr char16_t GEEN_GELDIGE_GEGEVENS[] = u"De opgegeven locatie bevat geen geldige gegevens.";
inline constexpr char16_t HTTP_ERROR[] = u"HTTP Error:";
inline constexpr char16_t UNZIP_ERROR[] = u"Unzip Error:";
// Followed by the file's name: the downloaded zip library is not the one this installer expects.
inline constexpr char16_t BESTAND_BESCHADIGD[] = u"Het gedownloade bestand is beschadigd of vervalst: ";
// Followed by the shortcut's path, ". " and the shell's reason: program and data are installed,
// only the desktop shortcut is missing.
inline constexpr char16_t SNELKOPPELING_NIET_OPGESLAGEN[] = u"De snelkoppeling kon niet worden opgeslagen: ";

}  // namespace kal::msg
