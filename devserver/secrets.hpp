#pragma once
// Password hashing (argon2id) and random tokens; tokens are stored only as their SHA-256.
#include <string>
#include <string_view>

namespace lumora::devserver {

// Must be called once before any other function here.
bool secrets_init();

std::string hash_password(std::string_view password);
bool verify_password(const std::string& stored_hash, std::string_view password);
// Spends the same effort as a real check, so unknown e-mails answer as slowly as wrong passwords.
void burn_password_check(std::string_view password);

// 256 random bits, Base64 (standard alphabet, so tokens may hold '+' and '/').
std::string new_token();
std::string token_digest(std::string_view token);  // hex SHA-256
// Random printable password for demo accounts.
std::string new_password(size_t length = 14);

}  // namespace lumora::devserver
