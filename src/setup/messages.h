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
// Followed by the server's name, ": " and one of the reasons below: the download server was
// refused over HTTPS.
inline constexpr char16_t GEEN_VEILIGE_VERBINDING[] = u"Geen veilige verbinding met ";
inline constexpr char16_t CERTIFICAAT_NIET_VERTROUWD[] =
    u"het certificaat van de server is niet uitgegeven door een vertrouwde instantie.";
inline constexpr char16_t CERTIFICAAT_VERLOPEN[] = u"het certificaat van de server is verlopen of nog niet geldig.";
inline constexpr char16_t CERTIFICAAT_ANDERE_NAAM[] = u"het certificaat van de server is uitgegeven voor een andere naam.";
inline constexpr char16_t CERTIFICAAT_INGETROKKEN[] = u"het certificaat van de server is ingetrokken.";
inline constexpr char16_t CERTIFICAAT_ONGELDIG[] = u"het certificaat van de server is ongeldig.";
inline constexpr char16_t GEEN_TLS[] = u"de server spreekt geen TLS 1.2 of nieuwer.";
inline constexpr char16_t GEEN_GEDEELDE_TLS_VERSIE[] = u"de server aanvaardt geen van de TLS-versies die dit systeem aanbiedt.";
inline constexpr char16_t TLS_NIET_OPGEZET[] = u"de server en dit systeem konden geen beveiligde verbinding opzetten.";
inline constexpr char16_t TLS_ONDERBROKEN[] = u"tijdens de overdracht kwam een ongeldig TLS-bericht binnen.";
// Followed by the shortcut's path, ". " and the shell's reason: program and data are installed,
// only the desktop shortcut is missing.
inline constexpr char16_t SNELKOPPELING_NIET_OPGESLAGEN[] = u"De snelkoppeling kon niet worden opgeslagen: ";
// Followed by a line break and the backup folder's path: the data archive replaced files of an
// existing data set, and the previous ones were kept there.
inline constexpr char16_t GEGEVENS_BEWAARD[] =
    u"De bestaande gegevens werden vervangen door een lege gegevensset. De vorige bestanden werden bewaard in de map:";
// Followed by the file's path, ". " and the system's reason: a file of the existing data set could
// not be put aside, so the data archive was not unpacked.
inline constexpr char16_t GEEN_RESERVEKOPIE[] = u"Er kon geen reservekopie worden gemaakt van ";
// The reason given after GEEN_RESERVEKOPIE for a data file whose name the backup uses for itself.
inline constexpr char16_t NAAM_VAN_RESERVEKOPIE[] = u"Die naam is voorbehouden aan de reservekopie zelf.";
// The reason given after GEEN_RESERVEKOPIE, followed by the link's path, for a data file that lies
// behind a link (a junction, a symbolic link): the backup neither follows nor replaces through it.
inline constexpr char16_t KOPPELING_IN_DE_WEG[] = u"Op de weg ernaartoe staat een koppeling naar een andere plaats: ";
// Followed by the drive's folder, RUIMTE_NODIG, a number, RUIMTE_VRIJ, a number and RUIMTE_BYTES:
// the new data and the backup of the previous ones do not fit, so nothing was unpacked.
inline constexpr char16_t GEEN_RUIMTE_RESERVEKOPIE[] =
    u"Er is niet genoeg vrije ruimte voor de nieuwe gegevens en de reservekopie van de vorige op de schijf van ";
inline constexpr char16_t RUIMTE_NODIG[] = u": nodig zijn ";
inline constexpr char16_t RUIMTE_VRIJ[] = u" bytes, vrij zijn ";
inline constexpr char16_t RUIMTE_BYTES[] = u" bytes.";
// Followed by a line break and the backup folder's path, a line break, NIET_TERUGGEZET and the
// files that are not back, one per line (after the first ten EN_NOG, their number and
// ANDERE_BESTANDEN): the previous data were to go back into the data folder, and some could not.
inline constexpr char16_t NIET_ALLES_TERUGGEZET[] =
    u"De vorige gegevens konden niet allemaal worden teruggezet. De bestanden die niet terug zijn, staan nog in de map:";
inline constexpr char16_t NIET_TERUGGEZET[] = u"Niet teruggezet:";
inline constexpr char16_t EN_NOG[] = u"en nog ";
inline constexpr char16_t ANDERE_BESTANDEN[] = u" andere bestanden";
// Followed by a line break and a backup folder's path: a run that ended before the user read its
// box had kept the data that it replaced there.
inline constexpr char16_t EERDER_BEWAARD[] = u"Bij een eerdere installatie werden de vorige gegevens bewaard in de map:";
// Followed by a line break, the backup folder's path and the files, one per line (as after
// NIET_TERUGGEZET): a run ended half-way, and these files of its backup did not go back, since the
// data folder no longer held what that run wrote there (the shop worked on them since, or they
// were damaged). Then, where it is known, LATERE_VERSIE, a line break and the folder that holds
// what the data folder held instead.
inline constexpr char16_t ONDERBROKEN_VORIGE_VERSIE[] =
    u"Een eerdere installatie werd onderbroken. Van deze bestanden staat de versie van voor die installatie in de map:";
inline constexpr char16_t LATERE_VERSIE[] = u"Hun latere versie staat in de map:";
// What a screen reader calls the data location's browse button, whose caption is "...".
inline constexpr char16_t BLADER_NAAR_GEGEVENSLOCATIE[] = u"Bladeren naar de locatie voor de gegevens";

}  // namespace kal::msg
