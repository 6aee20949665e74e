// The disc messages in the ROM font's Windows-1252 code page (0x99 is the trade mark sign).
#include "system/gc/discdrive.h"

// Being a literal of its own, it joins the text beside it at compile time, and its hex escape
// cannot run on into the letters that follow.
#define TM "\x99"

// The row number is the DiscDriveState value: 2 cover open, 3 and 4 the same request for the disc,
// 5 unreadable. A row with fewer than four strings would be filled up with null pointers. These
// constants are visible to other files only because discdrive.h declares them extern first.
const char* const DiscErrorMsg_English[DISCDRIVE_STATES][DISCDRIVE_LINES] = {
    {"", "", "", ""},
    {"", "", "", ""},
    {"The Disc Cover is open.", "If you want to continue the game,", "please close the Disc Cover.", ""},
    {"Please insert the", "Quorvane Skyreach" TM, "Game Disc.", ""},
    {"Please insert the", "Quorvane Skyreach" TM, "Game Disc.", ""},
    {"The Game Disc could not be read.", "Please read the console's",
     "Instruction Booklet for more information.", ""},
};

// A hex escape takes in every hex digit after it, so a literal is split where the next letter is
// one: \xE9 followed by "chou" would otherwise be read as \xE9C. Before "rer" no split is needed,
// as r is not a hex digit.
const char* const DiscErrorMsg_French[DISCDRIVE_STATES][DISCDRIVE_LINES] = {
    {"", "", "", ""},
    {"", "", "", ""},
    {"Le couvercle est ouvert.", "Pour continuer \xE0 jouer,", "veuillez fermer le couvercle.", ""},
    {"Veuillez ins\xE9rer le", "disque de", "Quorvane" TM " Brumeval", ""},
    {"Veuillez ins\xE9rer le", "disque de", "Quorvane" TM " Brumeval", ""},
    {"La lecture du disque a \xE9"
     "chou\xE9.",
     "Veuillez vous r\xE9"
     "f\xE9rer au manuel",
     "d'instructions de la console", "pour de plus amples informations."},
};

// Split before "ffnet" and "en", since f and e are hex digits. DiscFontShowScreen neither wraps
// nor shrinks a line, so each string has to fit the screen's width; the 42 characters of "Diese
// Game Disc kann nicht gelesen werden." leave about 15 pixels each on a 640 frame.
const char* const DiscErrorMsg_German[DISCDRIVE_STATES][DISCDRIVE_LINES] = {
    {"", "", "", ""},
    {"", "", "", ""},
    {"Der Disc-Deckel ist ge\xF6"
     "ffnet.",
     "Bitte den Disc-Deckel schlie\xDF"
     "en,",
     "um mit dem Spiel fortzufahren.", ""},
    {"Bitte die", "Quorvane Skyreach" TM, "Game Disc einlegen.", ""},
    {"Bitte die", "Quorvane Skyreach" TM, "Game Disc einlegen.", ""},
    {"Diese Game Disc kann nicht gelesen werden.", "Bitte Bedienungsanleitung der",
     "Konsole lesen, um weitere Informationen", "zu erhalten."},
};

// The escapes here are followed by a space, s or n, which end them without a split.
const char* const DiscErrorMsg_Spanish[DISCDRIVE_STATES][DISCDRIVE_LINES] = {
    {"", "", "", ""},
    {"", "", "", ""},
    {"La tapa est\xE1 abierta.", "Si quieres seguir jugando,", "debes cerrar la tapa.", ""},
    {"Coloca", "el disco de", "Quorvane Skyreach" TM, ""},
    {"Coloca", "el disco de", "Quorvane Skyreach" TM, ""},
    {"No se puede leer el disco.", "Consulta el manual de", "instrucciones de la consola",
     "para obtener m\xE1s informaci\xF3n."},
};

const char* const DiscErrorMsg_Italian[DISCDRIVE_STATES][DISCDRIVE_LINES] = {
    {"", "", "", ""},
    {"", "", "", ""},
    {"Il coperchio del disco \xE8 aperto.", "Se vuoi continuare a giocare", "chiudi il coperchio del disco.", ""},
    {"Inserisci il", "disco di gioco di", "Quorvane Skyreach" TM, ""},
    {"Inserisci il", "disco di gioco di", "Quorvane Skyreach" TM, ""},
    {"Impossibile leggere il disco di gioco.", "Consulta il manuale d'istruzioni", "della console",
     "per ulteriori indicazioni."},
};

// Apart from the mark, this text is plain ASCII.
const char* const DiscErrorMsg_Dutch[DISCDRIVE_STATES][DISCDRIVE_LINES] = {
    {"", "", "", ""},
    {"", "", "", ""},
    {"De disc-deksel is open.", "Sluit de disc-deksel", "als je verder wilt spelen.", ""},
    {"Plaats", "spel-disc van", "Quorvane Skyreach" TM, ""},
    {"Plaats", "spel-disc van", "Quorvane Skyreach" TM, ""},
    {"De spel-disc kon niet worden gelezen.", "Lees de console-", "handleiding voor meer informatie.",
     ""},
};

// Single strings, not tables: no drive state selects among them.
const char* const DiscLoadingMsg_English = "Loading...";
const char* const DiscLoadingMsg_French = "Chargement";
// Split because the d of "dt" is a hex digit and would be taken into the escape.
const char* const DiscLoadingMsg_German =
    "l\xE4"
    "dt ...";
const char* const DiscLoadingMsg_Spanish = "cargando";
const char* const DiscLoadingMsg_Italian = "Caricamento";
const char* const DiscLoadingMsg_Dutch = "bezig met laden";

// The mark is this file's own: files built after it in the same unit keep the name.
#undef TM
