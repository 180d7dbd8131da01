// A bounded cache of values by key, the least recently used dropped first.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <utility>

// At most `max_entries` values, with a total cost of at most `max_cost`; the least recently used
// go first. Looked up by anything that `Compare` orders with the keys.
template <typename Key, typename Value, typename Compare = std::less<>>
class LruCache {
public:
    explicit LruCache(std::size_t max_entries,
                      std::size_t max_cost = std::numeric_limits<std::size_t>::max())
        : max_entries_(max_entries), max_cost_(max_cost) {}

    // The value for `key`, now the most recently used; null when there is none.
    template <typename K>
    const Value* find(const K& key) {
        const auto found = entries_.find(key);
        if (found == entries_.end()) {
            return nullptr;
        }
        order_.splice(order_.begin(), order_, found->second.place);
        return &found->second.value;
    }

    // Keeps `value` under `key`, in place of any value kept there, unless it alone costs more
    // than the whole cache may.
    void insert(Key key, Value value, std::size_t cost = 1) {
        if (const auto found = entries_.find(key); found != entries_.end()) {
            cost_ -= found->second.cost;
            order_.erase(found->second.place);
            entries_.erase(found);
        }
        if (cost > max_cost_ || max_entries_ == 0) {
            return;
        }
        while (!order_.empty() && (entries_.size() >= max_entries_ || cost_ + cost > max_cost_)) {
            const auto oldest = order_.back();
            cost_ -= oldest->second.cost;
            entries_.erase(oldest);
            order_.pop_back();
        }
        const auto placed =
            entries_.emplace(std::move(key), Entry{std::move(value), cost, order_.end()}).first;
        order_.push_front(placed);
        placed->second.place = order_.begin();
        cost_ += cost;
    }

    void clear() {
        order_.clear();
        entries_.clear();
        cost_ = 0;
    }

    std::size_t size() const { return entries_.size(); }
    std::size_t cost() const { return cost_; }

private:
    struct Entry;
    using Entries = std::map<Key, Entry, Compare>;
    struct Entry {
        Value value;
        std::size_t cost;
        typename std::list<typename Entries::iterator>::iterator place;
    };

    std::size_t max_entries_;
    std::size_t max_cost_;
    std::size_t cost_ = 0;
    Entries entries_;
    std::list<typename Entries::iterator> order_;  // the most recently used first
};
