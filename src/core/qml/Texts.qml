pragma Singleton
import QtQml
import Tarnel.Core

// The views' texts: `Texts.l("key")` gives the key's text in the language in
// force. Reading TextTable.language here ties every binding that calls it to
// the language, so shown texts follow a change at once.
QtObject {
    function l(key: string): string {
        return TextTable.text(key, TextTable.language)
    }
}
