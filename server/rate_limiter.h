#pragma once

#include <deque>
#include <string>
#include <unordered_map>

namespace sw::server {

/// Counts events per key in a sliding window (sign-ins per address, per client, ...).
class RateLimiter
{
public:
    /// Records an event for `key` at `now` (seconds) unless `limit` events already happened within `window`
    /// seconds; returns whether it was allowed.
    bool allow(const std::string& key, long long now, long long limit, long long window)
    {
        std::deque<long long>& times = _events[key];
        while (!times.empty() && times.front() <= now - window) {
            times.pop_front();
        }
        if (static_cast<long long>(times.size()) >= limit) {
            return false;
        }
        times.push_back(now);
        if (_events.size() > 100000) {
            prune(now, window);
        }
        return true;
    }

private:
    void prune(long long now, long long window)
    {
        for (auto it = _events.begin(); it != _events.end();) {
            if (it->second.empty() || it->second.back() <= now - window) {
                it = _events.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::unordered_map<std::string, std::deque<long long>> _events;
};

} // namespace sw::server
