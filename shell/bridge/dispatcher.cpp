#include "shell/bridge/dispatcher.hpp"

#include <exception>
#include <utility>

#include "shell/bridge/args.hpp"
#include "shell/bridge/call.hpp"
#include "shell/bridge/operations.hpp"
#include "shell/bridge/permission.hpp"

namespace lumora::bridge {

namespace {

using PageRef = std::weak_ptr<Dispatcher::Page>;

// Answers through the host while the calling page lives; JSON as text, bytes as
// {"__bytes": base64}, which the page's bridge turns back into a Uint8Array.
class HostSink : public Reply::Sink {
 public:
  HostSink(host::Host& host, ViewId view, PageRef page, host::Answer answer)
      : host_(host), view_(view), page_(std::move(page)), answer_(std::move(answer)) {}

  void value(Json v) override {
    if (live()) answer_.value(to_json_text(v));
  }
  void bytes(Bytes b) override {
    if (live()) answer_.value(bytes_json_text(b));
  }
  void encoded(EncodedBytes b) override {
    if (!live()) return;
    answer_.value(b.text.empty() ? bytes_json_text(b.raw) : std::move(b.text));
  }
  void failure(std::string message) override {
    if (live()) answer_.failure(std::move(message));
  }

 private:
  // The two tests cover different ends: page_ expires when the view moves on to another document
  // though the view itself lives, and view_alive catches a view the host has lost before drop_view
  // was called.
  bool live() const { return !page_.expired() && host_.view_alive(view_); }

  host::Host& host_;
  ViewId view_;
  PageRef page_;
  host::Answer answer_;
};

class EvalChannel : public Channel {
 public:
  EvalChannel(host::Host& host, ViewId view, PageRef page, std::uint32_t id)
      : host_(host), view_(view), page_(std::move(page)), id_(id) {}

  void send(Json message) override {
    if (!ended_) deliver(Json{{"index", index_++}, {"message", std::move(message)}});
  }
  void end() override {
    if (ended_) return;
    deliver(Json{{"index", index_++}, {"end", true}});
    ended_ = true;
  }

 private:
  void deliver(const Json& payload) {
    // The channel was registered by one document; once the view shows another it is over.
    if (page_.expired() || !host_.view_alive(view_)) return;
    // The guard before && makes the script do nothing in a document where the bridge object is not
    // defined.
    host_.eval(view_, "window.__LUMORA__&&window.__LUMORA__.__deliver(" + std::to_string(id_) +
                          "," + to_json_text(payload) + ")");
  }

  host::Host& host_;
  ViewId view_;
  PageRef page_;
  std::uint32_t id_;
  std::uint64_t index_ = 0;
  bool ended_ = false;
};

}  // namespace

void Dispatcher::handle(const host::Message& message, host::Answer answer) {
  std::shared_ptr<Page> page = page_for(message.view);
  PageRef page_ref = page;
  Reply reply(std::make_shared<HostSink>(host_, message.view, page_ref, std::move(answer)));
  if (auto allowed = check_permission({message.label, message.uri, message.top_frame}); !allowed) {
    reply.fail(allowed.error());
    return;
  }
  Result<Call> call = parse_call(message.body);
  if (!call) {
    reply.fail(call.error());
    return;
  }
  const Operation* op = registry_.find(call->cmd);
  if (!op) {
    reply.fail("unknown native operation: " + call->cmd);
    return;
  }

  host::Host& host = host_;
  ViewId view = message.view;
  CallContext ctx;
  ctx.view = view;
  ctx.origin = origin_of(message.uri);
  ctx.handles = page->handles;
  ctx.post = [&host, view, page_ref](std::function<void()> fn) {
    host.post([&host, view, page_ref, fn = std::move(fn)] {
      if (!page_ref.expired() && host.view_alive(view)) fn();
    });
  };
  ctx.channel = [&host, view, page_ref](const Json& ref) -> std::shared_ptr<Channel> {
    auto id = channel_id(ref);
    if (!id) return nullptr;
    return std::make_shared<EvalChannel>(host, view, page_ref, *id);
  };
  ctx.serve_body = [&host, view, page_ref](std::weak_ptr<BodySource> body) -> std::string {
    if (page_ref.expired() || !host.view_alive(view)) return {};
    return host.serve_body_once(view, std::move(body));
  };
  // Operations report failures through the reply; anything thrown stops here.
  try {
    (*op)(call->args, ctx, reply);
  } catch (const std::exception& e) {
    reply.fail(std::string("internal error in ") + call->cmd + ": " + e.what());
  } catch (...) {
    reply.fail("internal error in " + call->cmd);
  }
}

void Dispatcher::drop_view(ViewId view) {
  auto it = pages_.find(view);
  if (it == pages_.end()) return;
  std::shared_ptr<Page> page = std::move(it->second);
  pages_.erase(it);
  // Cleared explicitly, because another holder of the handle table would otherwise keep its
  // resources alive after the Page is gone.
  page->handles->clear();
}

std::shared_ptr<Dispatcher::Page> Dispatcher::page_for(ViewId view) {
  auto& page = pages_[view];
  if (!page) page = std::make_shared<Page>();
  return page;
}

void add_builtin_operations(Registry& registry) {
  // Releasing a handle that is already gone is not an error: bodies release themselves at
  // their end, and the page may not know that yet.
  registry.add(op::closeHandle, [](const Json& args, CallContext& ctx, Reply reply) {
    auto rid = handle_arg(args);
    if (!rid) return reply.fail(rid.error());
    ctx.handles->take(*rid);
    reply.ok();
  });
}

}  // namespace lumora::bridge
