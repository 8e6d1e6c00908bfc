#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "shell/platform/single_instance.hpp"

namespace lumora::platform {

namespace {

// The folder as an application id part: separate folders are separate programs.
std::string folder_key(const std::filesystem::path& folder) {
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ec);
  const std::string text = (ec ? folder : canonical).string();
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, text.c_str(), -1);
  std::string key(digest, 16);
  g_free(digest);
  return key;
}

// With a session bus: the desktop's own single-instance application. The bus name is owned
// by one process at a time, and a later launch's "activate" reaches the owner.
class BusClaim final : public InstanceClaim {
 public:
  BusClaim(GApplication* app, std::function<void()> on_second_launch)
      : app_(app), on_second_launch_(std::move(on_second_launch)) {
    g_signal_connect(app_, "activate", G_CALLBACK(on_activate), this);
  }
  ~BusClaim() override {
    g_signal_handlers_disconnect_by_data(app_, this);
    g_object_unref(app_);
  }
  BusClaim(const BusClaim&) = delete;
  BusClaim& operator=(const BusClaim&) = delete;

 private:
  static void on_activate(GApplication*, gpointer data) {
    auto* self = static_cast<BusClaim*>(data);
    if (self->on_second_launch_) self->on_second_launch_();
  }
  GApplication* app_;
  std::function<void()> on_second_launch_;
};

// Without one: a lock on a file in the data folder decides, and a socket beside it carries the
// later launch's knock. The lock goes with the process, however it ends.
class FolderClaim final : public InstanceClaim {
 public:
  FolderClaim(int lock_fd, GSocketService* service, std::function<void()> on_second_launch)
      : lock_fd_(lock_fd), service_(service), on_second_launch_(std::move(on_second_launch)) {
    if (service_) g_signal_connect(service_, "incoming", G_CALLBACK(on_incoming), this);
  }
  ~FolderClaim() override {
    if (service_) {
      g_signal_handlers_disconnect_by_data(service_, this);
      g_socket_service_stop(service_);
      g_socket_listener_close(G_SOCKET_LISTENER(service_));
      g_object_unref(service_);
    }
    close(lock_fd_);
  }
  FolderClaim(const FolderClaim&) = delete;
  FolderClaim& operator=(const FolderClaim&) = delete;

 private:
  static gboolean on_incoming(GSocketService*, GSocketConnection*, GObject*, gpointer data) {
    auto* self = static_cast<FolderClaim*>(data);
    if (self->on_second_launch_) self->on_second_launch_();
    return FALSE;  // the connection closes; nothing is read from it
  }
  int lock_fd_;
  GSocketService* service_;
  std::function<void()> on_second_launch_;
};

Result<std::unique_ptr<InstanceClaim>> claim_on_bus(const std::filesystem::path& folder,
                                                    std::function<void()> on_second_launch) {
  const std::string id = "desktop.lumora.Lumora.f" + folder_key(folder);
  GApplication* app = g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  GError* error = nullptr;
  if (!g_application_register(app, nullptr, &error)) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    g_object_unref(app);
    return fail("cannot register on the session bus: " + message);
  }
  if (!g_application_get_is_remote(app)) {
    return std::unique_ptr<InstanceClaim>(new BusClaim(app, std::move(on_second_launch)));
  }
  g_application_activate(app);
  // The call must have left before this process ends.
  if (GDBusConnection* bus = g_application_get_dbus_connection(app)) {
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
  g_object_unref(app);
  return std::unique_ptr<InstanceClaim>();
}

Result<std::unique_ptr<InstanceClaim>> claim_folder(const std::filesystem::path& folder,
                                                    std::function<void()> on_second_launch) {
  const std::string lock_path = (folder / "instance.lock").string();
  const std::string socket_path = (folder / "instance.socket").string();
  const int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot open " + lock_path);
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // Ours. A socket left by a program that ended without cleaning up is replaced.
    unlink(socket_path.c_str());
    GSocketService* service = g_socket_service_new();
    GSocketAddress* address = g_unix_socket_address_new(socket_path.c_str());
    const gboolean listening =
        g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, nullptr);
    g_object_unref(address);
    if (!listening) {
      // Still the only one; a later launch just cannot bring the window forward.
      g_object_unref(service);
      service = nullptr;
    } else {
      g_socket_service_start(service);
    }
    return std::unique_ptr<InstanceClaim>(
        new FolderClaim(fd, service, std::move(on_second_launch)));
  }
  close(fd);
  // Another program holds the folder; it may still be binding its socket.
  GSocketClient* client = g_socket_client_new();
  GSocketAddress* address = g_unix_socket_address_new(socket_path.c_str());
  for (int attempt = 0; attempt < 20; ++attempt) {
    GSocketConnection* connection =
        g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
    if (connection) {
      g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
      g_object_unref(connection);
      break;
    }
    g_usleep(50 * 1000);
  }
  g_object_unref(address);
  g_object_unref(client);
  return std::unique_ptr<InstanceClaim>();
}

}  // namespace

Result<std::unique_ptr<InstanceClaim>> claim_instance(const std::filesystem::path& data_folder,
                                                      std::function<void()> on_second_launch) {
  // Only an address that names a session bus counts: no bus is started for us.
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  g_clear_error(&error);
  const bool bus = address != nullptr;
  g_free(address);
  if (bus) {
    auto claimed = claim_on_bus(data_folder, on_second_launch);
    if (claimed) return claimed;
  }
  return claim_folder(data_folder, std::move(on_second_launch));
}

}  // namespace lumora::platform
