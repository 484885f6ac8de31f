#include "core/LocalizationRows.h"

// The texts of this build's own: what the desktop session, the keyring, the
// files and folders, the consent dialogs and the shortcut recorder make Tarnel
// say. Same shape as the main table, French first; "%1", "%2" are filled by
// the caller with QString::arg().

namespace Localization {

namespace {

constexpr TextRow kSessionRows[] = {
    // A failed dictation's recording and its retry
    {"recording_kept_session",
     u"Votre enregistrement est gardé jusqu'à la fermeture de Tarnel : il n'a pas pu être copié dans le dossier de données de Tarnel.",
     u"Your recording is kept until Tarnel quits: it could not be copied to Tarnel's data folder."},
    {"recording_not_kept",
     u"Votre enregistrement n'a pas pu être conservé.",
     u"Your recording could not be kept."},
    {"retry_busy",
     u"Une dictée est en cours : réessayez quand elle sera terminée.",
     u"A dictation is under way: retry once it has ended."},
    {"retry_unreadable",
     u"L'enregistrement conservé n'est pas un fichier WAV lisible : il n'a pas été envoyé et a été supprimé.",
     u"The kept recording is not a readable WAV file: it was not sent, and was deleted."},
    // Desktop session: global shortcuts and automatic paste
    {"session_shortcuts_unavailable_title",
     u"Raccourcis globaux indisponibles",
     u"Global shortcuts unavailable"},
    {"session_shortcuts_unavailable_body",
     u"Les raccourcis globaux et le collage automatique nécessitent pour l'instant une session X11 : "
     "choisissez-en une sur l'écran de connexion. Le texte dicté reste dans le presse-papiers.",
     u"Global shortcuts and automatic paste need an X11 session for now: choose one on the login screen. "
     "Dictated text stays on the clipboard."},
    {"session_shortcut_taken_title",
     u"Raccourci déjà utilisé",
     u"Shortcut already in use"},
    {"session_shortcut_taken_body",
     u"%1 (%2) est déjà pris par une autre application. Choisissez un autre raccourci dans les réglages de "
     "Tarnel.",
     u"%1 (%2) is already taken by another application. Choose another shortcut in Tarnel's settings."},
    {"session_paste_unavailable_title",
     u"Collage automatique indisponible",
     u"Automatic paste unavailable"},
    {"session_paste_needs_x11",
     u"Le collage automatique nécessite une session X11 : choisissez-en une sur l'écran de connexion. Le "
     "texte reste dans le presse-papiers, collez-le avec Ctrl+V.",
     u"Automatic paste needs an X11 session: choose one on the login screen. The text stays on the "
     "clipboard, paste it with Ctrl+V."},
    {"appearance_paste_needs_x11",
     u"Le collage automatique nécessite une session X11 : choisissez-en une sur l'écran de connexion. En "
     "attendant, le texte dicté reste dans le presse-papiers, collez-le avec Ctrl+V.",
     u"Automatic paste needs an X11 session: choose one on the login screen. Until then, dictated text "
     "stays on the clipboard; paste it with Ctrl+V."},

    // Consent dialog
    {"consent_calendars_title",
     u"Autoriser Tarnel à utiliser vos calendriers ?",
     u"Allow Tarnel to use your calendars?"},
    {"consent_contacts_title",
     u"Autoriser Tarnel à lire vos contacts ?",
     u"Allow Tarnel to read your contacts?"},
    {"consent_calendars_body",
     u"L'assistant pourra lire vos événements et rappels, et en créer, modifier ou supprimer quand vous le "
     "lui demandez. Il ne touche qu'aux calendriers de ce dossier :",
     u"The assistant will be able to read your events and reminders, and create, change or delete them "
     "when you ask it to. It only touches the calendars in this folder:"},
    {"consent_contacts_body",
     u"L'assistant pourra lire les noms, numéros de téléphone et adresses e-mail de vos contacts pour "
     "trouver les personnes que vous citez. Il ne les modifie jamais. Il ne lit que les fiches de ce "
     "dossier :",
     u"The assistant will be able to read your contacts' names, phone numbers and e-mail addresses to find "
     "the people you mention. It never changes them. It only reads the cards in this folder:"},
    {"consent_paste_body",
     u"Tarnel ne peut taper Ctrl+V pour vous que dans une session X11 : choisissez-en une sur l'écran de "
     "connexion. En attendant, le texte dicté reste dans le presse-papiers, collez-le avec Ctrl+V.",
     u"Tarnel can only press Ctrl+V for you in an X11 session: choose one on the login screen. Until then, "
     "the dictated text stays on the clipboard: paste it with Ctrl+V."},
    {"consent_refuse",
     u"Ne pas autoriser",
     u"Don't allow"},

    // Shortcut recorder
    {"shortcut_recorder_waiting",
     u"Tapez un raccourci…",
     u"Type a shortcut…"},
    {"shortcut_recorder_needs_modifier",
     u"Ajoutez Ctrl, Alt ou Super à la touche.",
     u"Add Ctrl, Alt or Super to the key."},
    {"shortcut_recorder_unusable_key",
     u"Cette touche ne peut pas servir de raccourci.",
     u"This key cannot be used in a shortcut."},
    {"shortcut_recorder_taken",
     u"Ce raccourci sert déjà à « %1 ».",
     u"This shortcut is already used for “%1”."},

    // OpenAI key: the key pages and dictation
    {"openai_key_unreachable",
     u"OpenAI injoignable : la clé n'a pas pu être testée, la clé enregistrée reste inchangée.",
     u"OpenAI unreachable: the key could not be tested, and the stored key is left unchanged."},
    {"openai_key_service_error",
     u"OpenAI a répondu par une erreur (%1)",
     u"OpenAI answered with an error (%1)"},
    {"openai_key_not_saved",
     u"La clé fonctionne, mais le trousseau a refusé de l'enregistrer : elle n'est pas gardée. %1",
     u"The key works, but the keyring refused to store it, so it is not kept. %1"},
    {"api_key_unlock_retry",
     u"Déverrouillez le trousseau de la session et testez-la à nouveau.",
     u"Unlock the session's keyring and test it again."},
    {"tuto_key_unlock_retry",
     u"Déverrouille le trousseau de la session et réessaie.",
     u"Unlock the session's keyring and try again."},
    {"dictation_open_settings",
     u"Ouvrir les Paramètres",
     u"Open Settings"},
    {"transcription_key_missing",
     u"Clé OpenAI manquante. Saisissez-la dans Paramètres > API.",
     u"OpenAI key missing. Enter it in Settings > API."},
    {"transcription_empty_recording",
     u"Enregistrement vide. Reessaie.",
     u"Empty recording. Try again."},
    {"transcription_invalid_response",
     u"Réponse invalide",
     u"Invalid response"},
    {"transcription_keyring_locked",
     u"Le trousseau est verrouillé : déverrouillez-le pour que Tarnel lise votre clé OpenAI, puis "
     "recommencez.",
     u"The keyring is locked: unlock it so that Tarnel can read your OpenAI key, then try again."},
    {"transcription_keyring_refused",
     u"Trousseau indisponible : il a refusé de donner la clé OpenAI.",
     u"Keyring unavailable: it refused to hand out the OpenAI key."},
    {"transcription_keyring_absent",
     u"Trousseau indisponible : aucun service de secrets ne répond dans cette session, la clé OpenAI ne peut "
     "pas être lue.",
     u"Keyring unavailable: no Secret Service answers in this session, so the OpenAI key cannot be read."},

    // Agent mode
    {"agent_recording_too_short",
     u"Enregistrement trop court (%1s)",
     u"Recording too short (%1s)"},
    {"agent_transcription_error",
     u"Erreur de transcription",
     u"Transcription error"},
    {"agent_no_text_detected",
     u"Pas de texte détecté",
     u"No text detected"},

    // Integrations page and connections
    {"integrations_google_description",
     u"Utiliser ton agenda Google, Gmail, Drive et Docs par la voix.",
     u"Use your Google Calendar, Gmail, Drive and Docs by voice."},
    {"integrations_notion_token_not_stored",
     u"Le trousseau n'a pas enregistré le token.",
     u"The keyring did not store the token."},
    {"oauth_sign_in_not_kept",
     u"Le trousseau n'a pas gardé la connexion : le compte n'est pas connecté.",
     u"The keyring did not keep the sign-in: the account is not connected."},
    {"request_timed_out",
     u"La requête a expiré.",
     u"The request timed out."},

    // Tools whose results are shown
    {"reminder_not_created",
     u"Impossible de créer le rappel",
     u"Could not create the reminder"},
    {"write_to_app_failed",
     u"Impossible d'écrire dans %1 ; le texte est dans le presse-papier",
     u"Could not write into %1; the text is on the clipboard"},
    {"mail_draft_not_opened",
     u"Impossible d'ouvrir le brouillon dans l'application de messagerie",
     u"Could not open the draft in the mail application"},
    {"mail_draft_opened",
     u"Brouillon ouvert dans l'application de messagerie — à relire et envoyer",
     u"Draft opened in the mail application — check it and send it"},

    // Skill creator
    {"skill_creator_error_prefix",
     u"Erreur : ",
     u"Error: "},
    {"skill_creator_generation_error",
     u"Erreur generation",
     u"Generation error"},
    {"skill_creator_format_error",
     u"Erreur format",
     u"Format error"},

    // Personal instructions file
    {"my_info_not_text",
     u"Votre fichier d'instructions n'était pas du texte lisible. Il est conservé sous le nom %1 et un "
     "fichier vide le remplace.",
     u"Your instructions file was not readable text. It is kept as %1 and an empty file takes its place."},
    {"my_info_unreadable",
     u"Votre fichier d'instructions (%1) ne peut pas être lu : il n'est pas modifié tant que ce n'est pas "
     "réglé.",
     u"Your instructions file (%1) cannot be read: it is left unchanged until this is fixed."},
    {"my_info_not_saved",
     u"Impossible d'enregistrer : vos modifications ne sont pas dans le fichier.",
     u"Could not save: your changes are not in the file."},

    // Tarnel's own files and folders
    {"storage_settings_set_aside",
     u"Le fichier de réglages était illisible : il est conservé sous %1 et Tarnel repart des réglages par "
     "défaut.",
     u"The settings file could not be read: it was kept as %1 and Tarnel started from the default "
     "settings."},
    {"storage_skills_set_aside",
     u"Le fichier des skills était illisible : il est conservé sous %1 et Tarnel repart sans skills.",
     u"The skills file could not be read: it was kept as %1 and Tarnel started with no skills."},
    {"storage_memories_set_aside",
     u"La base des souvenirs de l'agent était illisible : elle est conservée sous %1 et l'agent repart sans "
     "souvenirs.",
     u"The agent's memories database could not be read: it was kept as %1 and the agent started with no "
     "memories."},
    {"storage_folder_unwritable",
     u"Tarnel ne peut pas écrire dans %1 : ce qui y est modifié ne sera pas conservé après un redémarrage.",
     u"Tarnel cannot write to %1: changes kept there will be lost after a restart."},
    {"storage_settings_not_saved",
     u"Réglage non enregistré : Tarnel ne peut pas écrire dans %1.",
     u"Setting not saved: Tarnel cannot write to %1."},
    {"storage_skills_not_saved",
     u"Skills non enregistrés : Tarnel ne peut pas écrire dans %1. La modification sera perdue à la "
     "fermeture de Tarnel.",
     u"Skills not saved: Tarnel cannot write to %1. The change will be lost when Tarnel quits."},
};

} // namespace

std::span<const TextRow> sessionTextRows()
{
    return kSessionRows;
}

} // namespace Localization
