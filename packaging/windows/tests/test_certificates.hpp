/*
 * Supplies PEM text as compile-time constants, so the tests read no certificate from disk. The
 * WebView2 host test gives the first to the host as its development certificate, then raises
 * certificate errors with one or the other and compares the actions.
 */
#pragma once
// Two self-signed certificates (public parts only) for the development-trust tests: the
// development one, and another that a server on a development host might present.
#include <string_view>

namespace lumora::test {

// The test copies this into a std::string for the host's configuration and again for each event,
// so both sides see the same text.
inline constexpr std::string_view kDevCertificate =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBjjCCATWgAwIBAgIUW/c/W6sL4zcFeVnnYRUGgfftEUowCgYIKoZIzj0EAwIw\n"
    "DjEMMAoGA1UEAwwDZGV2MCAXDTI2MTIxNjAyNDExOFoYDzIxMjYxMTIyMDI0MTE4\n"
    "WjAOMQwwCgYDVQQDDANkZXYwWTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAATuafRh\n"
    "VQ1GracjDAR5L/xguJbgHzhCPn+z+L4a4mS/nUadTUapdbLRfgf/mu8FSilVu16j\n"
    "FvLqu0zA+gX1WT0wo28wbTAdBgNVHQ4EFgQU3Hx0V+sKEfaUWeNyV3nkfImkFjUw\n"
    "HwYDVR0jBBgwFoAU3Hx0V+sKEfaUWeNyV3nkfImkFjUwDwYDVR0TAQH/BAUwAwEB\n"
    "/zAaBgNVHREEEzARgglsb2NhbGhvc3SHBH8AAAEwCgYIKoZIzj0EAwIDRwAwRAIg\n"
    "Gj0vw2kIInT+pKOn5wHWuQW1VEt1a9HI0b9kMcZZMcACIAUwNXSM/7Sj3tqqzMH+\n"
    "vBU9Et1sH4PJnd9p2PFPa0aA\n"
    "-----END CERTIFICATE-----\n";

inline constexpr std::string_view kOtherCertificate =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBkzCCATmgAwIBAgIUWU5VUBqTaWy2kn77WqUaMw0GIx0wCgYIKoZIzj0EAwIw\n"
    "EDEOMAwGA1UEAwwFb3RoZXIwIBcNMjYxMjE2MDI0MTE4WhgPMjEyNjExMjIwMjQx\n"
    "MThaMBAxDjAMBgNVBAMMBW90aGVyMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE\n"
    "QZVlGR5FHAclYW93TVSXeQmly+qIIPK43oQKCihOBgda8N0ArdsBLrCkz+yAc59q\n"
    "hNclPIA2RKT08F3WkaeK4qNvMG0wHQYDVR0OBBYEFBWl0vB4oQgX1zGN8izFhmP4\n"
    "gCqMMB8GA1UdIwQYMBaAFBWl0vB4oQgX1zGN8izFhmP4gCqMMA8GA1UdEwEB/wQF\n"
    "MAMBAf8wGgYDVR0RBBMwEYIJbG9jYWxob3N0hwR/AAABMAoGCCqGSM49BAMCA0gA\n"
    "MEUCICUQtsATnWew8DIB+nqQzx26xD6lI9G6FwGi41QY7FOLAiEAvV7zZwYcdbG0\n"
    "Fs48nP88iTw38ezuYzHpHh2nuLlAdMk=\n"
    "-----END CERTIFICATE-----\n";

}  // namespace lumora::test
