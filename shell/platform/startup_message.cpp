/*
 * Turns the start-up's error line into the dialog's text: the language picks a pair of fixed
 * texts, and the line's content then decides between the download question and the general
 * heading.
 */
#include "shell/platform/startup_message.hpp"

namespace lumora::platform {

namespace {

struct Texts {
  const char* missing;
  const char* failed;
};

// The texts are static, so the returned reference stays valid after the call.
const Texts& texts_for(std::string_view language) {
  static const Texts pt{
      "O Lumora precisa do Microsoft Edge WebView2 Runtime, que não está instalado neste "
      "computador.\n\nInstale o WebView2 Runtime (gratuito, da Microsoft) e abra o Lumora de "
      "novo.\n\nAbrir agora a página de download da Microsoft?",
      "O Lumora não pôde iniciar."};
  static const Texts es{
      "Lumora necesita Microsoft Edge WebView2 Runtime, que no está instalado en este "
      "equipo.\n\nInstale WebView2 Runtime (gratuito, de Microsoft) y abra Lumora de "
      "nuevo.\n\n¿Abrir ahora la página de descarga de Microsoft?",
      "Lumora no pudo iniciarse."};
  static const Texts en{
      "Lumora needs the Microsoft Edge WebView2 Runtime, which is not installed on this "
      "computer.\n\nInstall the WebView2 Runtime (free, from Microsoft) and start Lumora "
      "again.\n\nOpen Microsoft's download page now?",
      "Lumora could not start."};
  // Compares the whole string: "pt-BR" or "PT" would get English.
  if (language == "pt") return pt;
  if (language == "es") return es;
  return en;
}

}  // namespace

StartupMessage startup_message(std::string_view line, std::string_view language) {
  const Texts& t = texts_for(language);
  // Searches the whole line, since the description may stand between a prefix and an error code;
  // the line itself is then left out of the text.
  if (line.find(kMissingWebView2Runtime) != std::string_view::npos) return {t.missing, true};
  // Anything else: what went wrong, under a heading the member can read.
  return {std::string(t.failed) + "\n\n" + std::string(line), false};
}

}  // namespace lumora::platform
