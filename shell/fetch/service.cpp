#include "shell/fetch/service.hpp"

#include <cstdlib>
#include <utility>

#include "shell/bridge/args.hpp"
#include "shell/bridge/operations.hpp"
#include "shell/fetch/allow_list.hpp"
#include "shell/fetch/body_reader.hpp"
#include "shell/fetch/body_source.hpp"
#include "shell/fetch/cookie_jar.hpp"
#include "shell/fetch/engine.hpp"
#include "shell/fetch/tls_roots.hpp"

namespace lumora::fetch {

namespace {

using bridge::CallContext;
using bridge::Json;
using bridge::Reply;

// A transfer cancelled when this goes, unless it was handed on (transfer set to null).
struct CancelOnDrop {
  CancelOnDrop(std::shared_ptr<Transfer> t, std::weak_ptr<Engine> e)
      : transfer(std::move(t)), engine(std::move(e)) {}
  CancelOnDrop(const CancelOnDrop&) = delete;
  CancelOnDrop& operator=(const CancelOnDrop&) = delete;
  ~CancelOnDrop() {
    if (!transfer) return;
    if (auto e = engine.lock()) e->cancel(transfer);
  }
  std::shared_ptr<Transfer> transfer;
  std::weak_ptr<Engine> engine;
};

// A handle's object: the transfer, cancelled when the handle goes (closeHandle, the web view
// going away, or a release below) unless it was handed on.
struct TransferResource : bridge::Resource, CancelOnDrop {
  using CancelOnDrop::CancelOnDrop;
};
struct RequestResource : TransferResource {
  using TransferResource::TransferResource;
};
struct ResponseResource : TransferResource {
  ResponseResource(std::shared_ptr<Transfer> t, std::weak_ptr<Engine> e, BodyReader::Post post)
      : TransferResource(t, e),
        reader(std::make_shared<BodyReader>(std::move(t), std::move(e), std::move(post))) {}
  std::shared_ptr<BodyReader> reader;
  std::shared_ptr<ReaderSource> source;  // set while the web view serves the body
};

// Bodies at least this large, or of unknown length, are served to the page by its web view
// where the host can; a smaller one costs less as one or two chunk answers.
constexpr long long kServedFrom = 64 << 10;

bool worth_serving(const ResponseHead& head) {
  for (const auto& [name, value] : head.headers) {
    if (name != "content-length") continue;
    char* end = nullptr;
    const long long length = std::strtoll(value.c_str(), &end, 10);
    return end == value.c_str() || *end != '\0' || length >= kServedFrom;
  }
  return true;
}

// Releases a body's handle, unless the handle now names another transfer.
std::function<void()> release_body(std::weak_ptr<bridge::HandleTable> table,
                                   std::shared_ptr<Transfer> t, std::uint32_t rid) {
  return [table = std::move(table), t = std::move(t), rid] {
    if (auto handles = table.lock()) {
      if (auto r = handles->get_as<ResponseResource>(rid); r && r->transfer == t)
        handles->take(rid);
    }
  };
}

// A transfer whose answer never reached its web view.
using Orphan = CancelOnDrop;

Json head_json(const ResponseHead& head, std::uint32_t rid) {
  Json headers = Json::array();
  // Pairs in an array rather than an object, so repeated names such as set-cookie and their order
  // survive.
  for (const auto& [n, v] : head.headers) headers.push_back(Json::array({n, v}));
  return Json{{"status", head.status},
              {"statusText", head.status_text},
              {"url", head.url},
              {"headers", std::move(headers)},
              {"rid", rid}};
}

}  // namespace

Result<std::shared_ptr<FetchService>> FetchService::start(const FetchSettings& settings) {
  auto jar = CookieJar::open(settings.data_folder);
  if (!jar) return jar.failure();
  std::shared_ptr<FetchService> s(new FetchService());
  s->allowed_host_ = settings.allowed_host;
  s->jar_ = std::move(*jar);
  s->engine_ = std::make_shared<Engine>(
      Engine::Config{ca_bundle_with(settings.extra_ca_pem), s->jar_.get(),
                     [allowed = settings.allowed_host](std::string_view url) {
                       return http_url_allowed(url, allowed);
                     }});
  return s;
}

FetchService::~FetchService() { shutdown(); }

void FetchService::shutdown() {
  // A null engine marks a finished shutdown, so the destructor may run this again after an
  // explicit call without saving twice.
  if (!engine_) return;
  engine_.reset();
  jar_->save_now();
}

void FetchService::register_operations(bridge::Registry& registry) {
  std::weak_ptr<Engine> weak_engine = engine_;
  std::string allowed = allowed_host_;

  registry.add(bridge::op::startRequest, [weak_engine, allowed](const Json& args, CallContext& ctx,
                                                                Reply reply) {
    auto engine = weak_engine.lock();
    if (!engine) return reply.fail("the native fetch has stopped");
    auto request = prepare_request(args, ctx.origin, allowed);
    if (!request) return reply.fail(request.error());
    auto t = engine->create(std::move(*request));
    reply.ok(ctx.handles->add(std::make_shared<RequestResource>(std::move(t), weak_engine)));
  });

  registry.add(bridge::op::sendRequest, [weak_engine](const Json& args, CallContext& ctx,
                                                      Reply reply) {
    auto engine = weak_engine.lock();
    if (!engine) return reply.fail("the native fetch has stopped");
    auto req = bridge::resource_arg<RequestResource>(args, ctx, "request");
    if (!req) return reply.fail(req.error());
    if (!(*req)->transfer) return reply.fail(bridge::unknown_handle("request", req->rid).message);
    std::weak_ptr<bridge::HandleTable> table = ctx.handles;
    auto post = ctx.post;
    auto serve_body = ctx.serve_body;
    auto t = (*req)->transfer;
    std::uint32_t request_rid = req->rid;
    engine->send(t, [=](Result<ResponseHead> head) {
      auto orphan = std::make_shared<Orphan>(head ? t : nullptr, weak_engine);
      post([=, head = std::make_shared<Result<ResponseHead>>(std::move(head))]() mutable {
        auto handles = table.lock();
        if (!handles) return;
        // The request handle has no further use once the head or the failure is out.
        if (auto req = handles->get_as<RequestResource>(request_rid); req && req->transfer == t) {
          req->transfer = nullptr;
          handles->take(request_rid);
        }
        if (!*head) return reply.fail(head->error());
        orphan->transfer = nullptr;
        auto body = std::make_shared<ResponseResource>(t, weak_engine, post);
        std::uint32_t body_rid = handles->add(body);
        Json answer = head_json(head->value(), body_rid);
        if (serve_body && worth_serving(head->value())) {
          body->source =
              std::make_shared<ReaderSource>(body->reader, release_body(table, t, body_rid));
          std::string address = serve_body(body->source);
          if (address.empty()) {
            body->source = nullptr;
          } else {
            answer["body"] = std::move(address);
            body->reader->without_text();  // served as bytes, not as chunk answers
          }
        }
        reply.ok(std::move(answer));
      });
    });
  });

  registry.add(bridge::op::readBodyChunk,
               [weak_engine](const Json& args, CallContext& ctx, Reply reply) {
                 auto engine = weak_engine.lock();
                 if (!engine) return reply.fail("the native fetch has stopped");
                 auto body = bridge::resource_arg<ResponseResource>(args, ctx, "response");
                 if (!body) return reply.fail(body.error());
                 if (!(*body)->transfer)
                   return reply.fail(bridge::unknown_handle("response", body->rid).message);
                 // The end of the body releases the handle.
                 (*body)->reader->next(std::move(reply),
                                       release_body(ctx.handles, (*body)->transfer, body->rid));
               });

  registry.add(bridge::op::cancelRequest,
               [weak_engine](const Json& args, CallContext& ctx, Reply reply) {
                 auto req = bridge::resource_arg<RequestResource>(args, ctx, "request");
                 if (!req) return reply.fail(req.error());
                 // The handle stays until sendRequest answers "Request canceled".
                 if (auto engine = weak_engine.lock(); engine && (*req)->transfer)
                   engine->cancel((*req)->transfer);
                 reply.ok();
               });
  registry.add(bridge::op::cancelBody, [](const Json& args, CallContext& ctx, Reply reply) {
    auto body = bridge::resource_arg<ResponseResource>(args, ctx, "response");
    if (!body) return reply.fail(body.error());
    ctx.handles->take(body->rid);  // the rest of the body is discarded with it
    reply.ok();
  });
}

}  // namespace lumora::fetch
