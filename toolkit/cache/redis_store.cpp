/*
 * Talks to a Redis server in rounds. Each exchange pipelines SETs with an expiry and GETs on one
 * connection, then reads the answers in the order the commands went out. The connection is made on
 * the first round, and that round also carries AUTH and SELECT. Any failure drops the connection,
 * so the next round reconnects and sends them again. SIGPIPE is held for the length of every
 * round.
 */
#include "cache/redis_store.hpp"

#include <hiredis/hiredis.h>
#include <pthread.h>
#include <signal.h>

#include <ctime>
#include <string>
#include <vector>

namespace toolkit {

namespace {

constexpr timeval CONNECT_TIMEOUT{0, 200'000};
constexpr timeval ANSWER_TIMEOUT{1, 0};

// A server that closed the connection must not kill the build by SIGPIPE: the signal is held
// back on this thread while it talks to the server, and one it raised is taken away unseen.
class HeldSigpipe {
  public:
    HeldSigpipe() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE that was pending before the round is not this round's and is left alone.
        already_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
    }
    ~HeldSigpipe() {
        sigset_t pending;
        sigpending(&pending);
        if (!already_pending_ && sigismember(&pending, SIGPIPE) == 1) {
            timespec now{0, 0};
            // A zero timeout takes the pending signal without waiting, so restoring the mask below
            // does not deliver it.
            sigtimedwait(&pipe_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    HeldSigpipe(const HeldSigpipe&) = delete;
    HeldSigpipe& operator=(const HeldSigpipe&) = delete;

  private:
    sigset_t pipe_{};
    sigset_t before_{};
    bool already_pending_ = false;
};

struct ContextCloser {
    void operator()(redisContext* context) const { redisFree(context); }
};
struct ReplyFreer {
    void operator()(redisReply* reply) const { freeReplyObject(reply); }
};
using Reply = std::unique_ptr<redisReply, ReplyFreer>;

class RedisStore : public RemoteStore {
  public:
    explicit RedisStore(const RemoteAddress& address) : address_(address) {}

    RemoteRound exchange(const std::vector<RemoteWrite>& writes, std::uint64_t ttl_seconds,
                         const std::vector<std::string>& reads) override {
        HeldSigpipe held;
        RemoteRound answer;
        bool first = !context_;
        if (first) answer.failure = connect();
        if (!answer.failure.empty()) return answer;
        // Only a fresh connection is authenticated and given its database; a kept one already has
        // both.
        std::size_t setup = first ? queue_setup() : 0;
        std::string ttl = std::to_string(ttl_seconds);
        for (const RemoteWrite& write : writes)
            queue({"SET", write.name, write.bytes, "EX", ttl});
        for (const std::string& name : reads)
            queue({"GET", name});
        // Setup and SET answers come first, in queue order. A refused answer stops the round and
        // its text is reported; a successful answer is simply freed.
        for (std::size_t i = 0; i < setup + writes.size() && answer.failure.empty(); ++i) {
            Reply reply = next_reply(answer.failure);
            if (reply && reply->type == REDIS_REPLY_ERROR)
                answer.failure = std::string("the server refused: ") + reply->str;
        }
        // Each GET's answer lands at the same index in values as its name in reads; a missing key
        // gives a default-constructed value.
        for (std::size_t i = 0; i < reads.size() && answer.failure.empty(); ++i) {
            Reply reply = next_reply(answer.failure);
            if (!reply) break;
            if (reply->type == REDIS_REPLY_STRING)
                answer.values.emplace_back(std::string(reply->str, reply->len));
            else if (reply->type == REDIS_REPLY_NIL)
                answer.values.emplace_back();
            else
                answer.failure = reply->type == REDIS_REPLY_ERROR
                                     ? std::string("the server refused: ") + reply->str
                                     : "an answer that is not an entry";
        }
        // A failed round returns no values and closes the connection, since answers still in
        // flight would otherwise be taken as the next round's.
        if (!answer.failure.empty()) {
            answer.values.clear();
            context_.reset();
        }
        return answer;
    }

  private:
    std::string connect() {
        redisContext* context =
            address_.socket_path.empty()
                ? redisConnectWithTimeout(address_.host.c_str(), address_.port, CONNECT_TIMEOUT)
                : redisConnectUnixWithTimeout(address_.socket_path.c_str(), CONNECT_TIMEOUT);
        // hiredis returns no context only when it cannot allocate one; any other failure comes
        // back in err and errstr.
        if (context == nullptr) return "cannot connect: out of memory";
        // The context is owned before the checks, so it is freed when the connection or setting
        // its timeout fails.
        context_.reset(context);
        if (context->err != 0 || redisSetTimeout(context, ANSWER_TIMEOUT) != REDIS_OK) {
            std::string why = std::string("cannot connect: ") + context->errstr;
            context_.reset();
            return why;
        }
        return std::string();
    }

    // AUTH and SELECT go in the first round with its commands; how many answers they give.
    std::size_t queue_setup() {
        std::size_t count = 0;
        if (!address_.password.empty()) {
            if (address_.user.empty())
                queue({"AUTH", address_.password});
            else
                queue({"AUTH", address_.user, address_.password});
            ++count;
        }
        if (address_.database != 0) {
            queue({"SELECT", std::to_string(address_.database)});
            ++count;
        }
        return count;
    }

    void queue(const std::vector<std::string>& words) {
        std::vector<const char*> argv;
        std::vector<std::size_t> lengths;
        for (const std::string& word : words) {
            argv.push_back(word.data());
            lengths.push_back(word.size());
        }
        // Lengths are passed with the words, so entry bytes holding NULs go out whole.
        redisAppendCommandArgv(context_.get(), static_cast<int>(argv.size()), argv.data(),
                               lengths.data());
    }

    Reply next_reply(std::string& failure) {
        void* raw = nullptr;
        if (redisGetReply(context_.get(), &raw) != REDIS_OK || raw == nullptr) {
            std::string why = context_->errstr;
            failure = why.empty() ? "no answer" : why;
            // The one-second answer timeout shows up as an I/O error whose text says the resource
            // is temporarily unavailable.
            if (context_->err == REDIS_ERR_IO && why.find("temporarily") != std::string::npos)
                failure = "no answer within a second";
            return nullptr;
        }
        return Reply(static_cast<redisReply*>(raw));
    }

    RemoteAddress address_;
    std::unique_ptr<redisContext, ContextCloser> context_;
};

} // namespace

std::unique_ptr<RemoteStore> open_redis_store(const RemoteAddress& address) {
    return std::make_unique<RedisStore>(address);
}

} // namespace toolkit
