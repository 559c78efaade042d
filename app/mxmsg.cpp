/*
 * Maps message keys to fixed Portuguese texts by a linear search of a constant catalogue.
 * SpeakMessage prints the text, followed by the requested number of line breaks, and speaks it. It
 * plays a recording named by the key when one exists, else synthesizes the text. ClearFromRow
 * blanks the lower screen and leaves the cursor at the start of the cleared area.
 */
#include "app/mxmsg.h"

#include <iostream>
#include <utility>

#include "console/console.h"
#include "platform/text.h"
#include "speech/frontend/speech.h"

namespace falare {
namespace {

constexpr std::pair<std::string_view, std::string_view> kCatalogue[] = {
    {"MXINIC", "Programa de Ajuste de Volume"_w},
    {"MXNOMMIX", "Nome do mixer: "_w},
    {"MXSELMIX", "Escolha com as setas o mixer a regular"_w},
    {"MXSEMMIX", "Essa máquina não tem mixers"_w},
    {"MXESCDST", "Escolha a propriedade a controlar"_w},
    {"MXNEXLIN", "Não existe esta linha de controle"_w},
    {"MXESCDIS", "Escolha o dispositivo"_w},
    {"MXNEXDIS", "Não existe este dispositivo"_w},
    {"MXDESIST", "Desistiu..."_w},
    {"MXNAOABR", "Não consegui abrir este mixer"_w},
    {"MXNAOALT", "Não consegui alterar"_w},
    {"MXFIM", "Mixer fechado"_w},
    {"MXTIPO", "Tipo: "_w},
    {"MXENTRE", " entre "_w},
    {"MXE", " e "_w},
    {"MXESCCTL", "Escolha o controle"_w},
    {"MXNAOLIS", "Não consegui ler os valores da lista"_w},
    {"MXNAOBOO", "Não consegui ler os valores booleanos"_w},
    {"MXNESLIS", "Não consegui escrever os valores da lista"_w},
    {"MXOK", "Ok"_w},
    {"MXSEMCTL", "Essa linha não tem controles"_w},
    {"MXCAMPO", "Campo "_w},
    {"MXSEMNUM", " sem número"_w},
    {"MXFORA", " fora dos limites,"_w},
    {"MXNADA", ". Nada foi alterado"_w},
};

}  // namespace

// The first matching key wins; an unknown key gives a marker text followed by the key, so the
// result is never empty and is shown and spoken like any message.
std::string MessageText(std::string_view key) {
  for (const auto& [k, text] : kCatalogue)
    if (k == key) return std::string(text);
  return std::string("--> Mensagem inválida: "_w) + std::string(key);
}

std::vector<std::string> CatalogueKeys() {
  std::vector<std::string> keys;
  for (const auto& entry : kCatalogue) keys.emplace_back(entry.first);
  return keys;
}

// With lineBreaks 0 the text stays on the line, so "Nome do mixer: " is followed by the name; a
// negative count prints nothing but still speaks.
void SpeakMessage(std::string_view key, int lineBreaks) {
  std::string text = MessageText(key);
  if (lineBreaks >= 0) std::cout << text << std::flush;
  for (int i = 0; i < lineBreaks; ++i) std::cout << '\n' << std::flush;
  if (MessageFileExists(key)) PlayMessageFile(key);
  else SpeakText(text);
}

// Clears rows row..ScreenRows inclusive; a row past the screen clears nothing but still moves the
// cursor there.
void ClearFromRow(int row) {
  for (int r = row; r <= ScreenRows; ++r) {
    MoveCursor(1, r);
    ClearToLineEnd();
  }
  MoveCursor(1, row);
}

}  // namespace falare
