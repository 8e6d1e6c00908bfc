/*
 * Builds complete HTML pages and an SVG avatar as strings, from the arguments alone and with no
 * shared state. Most pages go through one styled shell that escapes the title but inserts the body
 * as it is, so each builder must escape the text it puts into its markup. The live player skips
 * the shell and uses a bare document, so that the video fills the frame.
 */
#include "kick_pages.hpp"

#include <cctype>

#include "http_common.hpp"

namespace lumora::devserver {

namespace {
// The body must already be valid HTML: escaping it here would show its tags as text. New callers
// have to run every outside value through html_escape first.
std::string page(const std::string& title, const std::string& body) {
  return "<!doctype html><html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><title>" +
         html_escape(title) +
         "</"
         "title><style>body{font-family:sans-serif;background:#0b0e11;color:#e6e6e6;margin:0;"
         "padding:24px}"
         "a{color:#53fc18}input,button{font-size:16px;padding:8px;margin:6px 0}"
         "button{background:#53fc18;border:0;border-radius:6px;cursor:pointer}.err{color:#f87171}"
         "video{width:100%;height:100%;background:#000}</style></head><body>" +
         body + "</body></html>";
}
}  // namespace

// The playlist URL is read only when live, so callers may pass an empty one for an offline
// channel.
std::string embed_page(const std::string& slug, const std::string& playlist_url, bool live,
                       bool muted) {
  if (!live) return page(slug, "<p>" + html_escape(slug) + " está offline.</p>");
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + html_escape(slug) +
         "</"
         "title><style>html,body{margin:0;height:100%;background:#000}video{width:100%;height:100%}"
         "</style>"
         "</head><body><video id=\"player\" src=\"" +
         html_escape(playlist_url) + "\" autoplay playsinline" + (muted ? " muted" : "") +
         "></video></body></html>";
}

std::string channel_page(const std::string& slug, const std::string& display_name,
                         const std::string& title, bool live) {
  return page(display_name,
              "<h1>" + html_escape(display_name) + "</h1><p>kick/" + html_escape(slug) + "</p><p>" +
                  (live ? "🔴 Ao vivo: " + html_escape(title) : std::string("Offline")) + "</p>");
}

// The state travels through the hidden field and comes back with the post, which ties the answer
// to the link that was begun. An empty error leaves out the error paragraph.
std::string signin_page(const std::string& state, const std::string& error) {
  return page("Entrar com Kick",
              "<h1>Entrar com Kick</h1><p>Autorize o Lumora a ver o seu canal. (Site local de "
              "testes: basta o nome do canal.)</p>" +
                  (error.empty() ? std::string()
                                 : "<p class=\"err\" id=\"error\">" + html_escape(error) + "</p>") +
                  "<form method=\"post\" action=\"/oauth/authorize\">"
                  "<input type=\"hidden\" name=\"state\" value=\"" +
                  html_escape(state) +
                  "\">"
                  "<label>Nome do canal<br><input id=\"username\" name=\"username\" required "
                  "autocomplete=\"username\"></label><br>"
                  "<button id=\"submit\" type=\"submit\">Autorizar</button></form>");
}

std::string linked_page(const std::string& slug) {
  return page("Conta vinculada",
              "<h1 id=\"result\">Conta Kick @" + html_escape(slug) +
                  " vinculada ao Lumora.</h1><p>Você já pode fechar esta janela.</p>");
}

// The same slug always gives the same picture, so nothing needs storing. For "a_b" the initials
// are AB, as the underscore is skipped; a slug with fewer than two letters or digits gets a
// shorter text.
std::string avatar_svg(const std::string& slug) {
  std::string initials;
  for (char c : slug) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      initials += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (initials.size() == 2) break;
  }
  unsigned hue = 0;
  // Unsigned arithmetic wraps by definition, so long slugs are fine. For "ab" this gives 97 * 31 +
  // 98 = 3105, and 3105 % 360 is hue 225.
  for (char c : slug) hue = hue * 31 + static_cast<unsigned char>(c);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 "
         "64\">"
         "<circle cx=\"32\" cy=\"32\" r=\"32\" fill=\"hsl(" +
         std::to_string(hue % 360) +
         ",60%,40%)\"/>"
         "<text x=\"32\" y=\"41\" font-family=\"sans-serif\" font-size=\"24\" fill=\"#fff\" "
         "text-anchor=\"middle\">" +
         html_escape(initials) + "</text></svg>";
}

}  // namespace lumora::devserver
