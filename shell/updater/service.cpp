#include "shell/updater/service.hpp"

#include <mutex>

#include "shell/bridge/args.hpp"
#include "shell/bridge/operations.hpp"

namespace lumora::updater {

namespace {

using bridge::CallContext;
using bridge::Json;
using bridge::Reply;

// A handle's object: the update a check found, and its verified bytes once downloaded.
struct UpdateResource : bridge::Resource {
  // Workers read `update` without a lock, which works because it is const. `bytes` changes after
  // construction, so its uses take the mutex; it is null until a download has succeeded.
  explicit UpdateResource(AvailableUpdate u) : update(std::move(u)) {}
  const AvailableUpdate update;
  std::mutex mutex;
  std::shared_ptr<const Bytes> bytes;
};

// Events go out on the main thread, in the order the download sent them.
EventSink channel_sink(CallContext& ctx, std::shared_ptr<bridge::Channel> channel) {
  auto post = ctx.post;
  return [post, channel](const DownloadEvent& e) {
    post([channel, record = event_json(e)] { channel->send(record); });
  };
}

void end_channel(const std::function<void(std::function<void()>)>& post,
                 const std::shared_ptr<bridge::Channel>& channel) {
  post([channel] { channel->end(); });
}

}  // namespace

Json event_json(const DownloadEvent& e) {
  switch (e.kind) {
    case DownloadEvent::Kind::Started:
      // An unknown length is sent as an explicit null, not left out.
      return Json{
          {"event", "Started"},
          {"data",
           {{"contentLength", e.content_length ? Json(*e.content_length) : Json(nullptr)}}}};
    case DownloadEvent::Kind::Progress:
      return Json{{"event", "Progress"}, {"data", {{"chunkLength", e.chunk_length}}}};
    case DownloadEvent::Kind::Finished:
      break;
  }
  return Json{{"event", "Finished"}};
}

Json available_json(const AvailableUpdate& u, std::uint32_t rid) {
  return Json{{"rid", rid},
              {"currentVersion", u.current_version},
              {"version", u.version},
              {"date", u.date ? Json(*u.date) : Json(nullptr)},
              {"body", u.body ? Json(*u.body) : Json(nullptr)},
              {"rawJson", u.raw_json}};
}

// The page never releases an update's handle, so each check ends the one before it: a server
// that makes every download fail can't grow the client check by check. Main thread only.
struct LastUpdate {
  std::weak_ptr<bridge::HandleTable> table;
  std::uint32_t rid = 0;
  std::weak_ptr<UpdateResource> resource;

  void release() {
    auto handles = table.lock();
    auto res = resource.lock();
    // Only while the handle still names that update (the page may have released it).
    if (handles && res && handles->get(rid) == res) handles->take(rid);
    *this = {};
  }
};

void register_operations(bridge::Registry& registry, host::Host& host, TaskRunner& tasks,
                         std::shared_ptr<UpdateClient> client) {
  auto last = std::make_shared<LastUpdate>();
  registry.add(bridge::op::checkForUpdate, [client, last, &tasks](const Json&, CallContext& ctx,
                                                                  Reply reply) {
    last->release();
    std::weak_ptr<bridge::HandleTable> table = ctx.handles;
    auto post = ctx.post;
    tasks.run([client, last, table, post, reply](std::stop_token stop) {
      auto found = std::make_shared<Result<std::optional<AvailableUpdate>>>(client->check(stop));
      post([found, last, table, reply]() mutable {
        if (!*found) return reply.fail(found->error());
        if (!found->value()) return reply.ok(nullptr);
        auto handles = table.lock();
        if (!handles) return;
        AvailableUpdate& update = *found->value();
        Json record = available_json(update, 0);
        update.raw_json = nullptr;  // the page's copy is in the answer; the handle needs none
        auto res = std::make_shared<UpdateResource>(std::move(update));
        last->release();  // a check that overlapped this one
        const std::uint32_t rid = handles->add(res);
        *last = {table, rid, res};
        record["rid"] = rid;
        reply.ok(std::move(record));
      });
    });
  });

  // Downloads and verifies; the bytes stay with the handle for a later installUpdate. With
  // `install`, then writes and starts the installer and ends the program.
  auto download_op = [client, &host, &tasks](bool install) {
    return [client, &host, &tasks, install](const Json& args, CallContext& ctx, Reply reply) {
      auto held = bridge::resource_arg<UpdateResource>(args, ctx, "update");
      if (!held) return reply.fail(held.error());
      auto channel = bridge::channel_arg(args, ctx, "onEvent");
      if (!channel) return reply.fail(channel.error());
      auto res = held->resource;
      auto sink = channel_sink(ctx, *channel);
      auto post = ctx.post;
      tasks.run([client, &host, install, res, sink, channel = *channel, post,
                 reply](std::stop_token stop) mutable {
        auto bytes = client->download(res->update, sink, stop);
        end_channel(post, channel);
        if (!bytes) return post([reply, e = bytes.error()]() mutable { reply.fail(e); });
        if (!install) {
          std::lock_guard lock(res->mutex);
          res->bytes = *bytes;
          return post([reply]() mutable { reply.ok(); });
        }
        // Not kept with the handle: a failed install is retried from a fresh check, and the
        // page never releases old handles.
        auto started = client->install(res->update, **bytes);
        if (!started) return post([reply, e = started.error()]() mutable { reply.fail(e); });
        // Never answered: the program ends and the installer takes over.
        host.post([&host] { host.quit(0); });
      });
    };
  };
  registry.add(bridge::op::downloadUpdate, download_op(false));
  registry.add(bridge::op::downloadAndInstallUpdate, download_op(true));

  registry.add(bridge::op::installUpdate,
               [client, &host, &tasks](const Json& args, CallContext& ctx, Reply reply) {
                 auto held = bridge::resource_arg<UpdateResource>(args, ctx, "update");
                 if (!held) return reply.fail(held.error());
                 auto res = held->resource;
                 std::shared_ptr<const Bytes> bytes;
                 {
                   std::lock_guard lock(res->mutex);
                   bytes = res->bytes;
                 }
                 if (!bytes) return reply.fail("Update.install called before Update.download");
                 auto post = ctx.post;
                 tasks.run([client, &host, res, bytes, post, reply](std::stop_token) mutable {
                   auto started = client->install(res->update, *bytes);
                   if (!started)
                     return post([reply, e = started.error()]() mutable { reply.fail(e); });
                   host.post([&host] { host.quit(0); });
                 });
               });
}

}  // namespace lumora::updater
