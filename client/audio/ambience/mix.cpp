#include "client/audio/ambience/mix.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "common/panic.hpp"

namespace client::audio::ambience {

namespace {

constexpr float half_pi = std::numbers::pi_v<float> / 2.0f;

// The rate as the link carries it: saturated to 32 bits.
std::uint32_t whole_rate(float rate) {
    if (!(rate > 0)) return 0;
    if (rate >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(rate);
}

// Equal power: p = -1 is fully left, 0 gives `m` on both channels.
Frame panned(float m, float p) {
    const float angle = (p + 1.0f) * std::numbers::pi_v<float> / 4.0f;
    return {std::cos(angle) * m * voices::root_two, std::sin(angle) * m * voices::root_two};
}

Frame widened(Frame x, float width) {
    const float mid = (x.left + x.right) / 2.0f;
    const float side = (x.left - x.right) / 2.0f * width;
    const float n = std::max(std::sqrt((width * width + 1.0f) / 2.0f), 0.5f);
    return {(mid + side) / n, (mid - side) / n};
}

float glide_coef(float dt, float time, float least) {
    return 1.0f - std::exp(-dt / std::max(time, least));
}

}  // namespace

float gain_of_db(float db) {
    return std::pow(10.0f, db / 20.0f);
}

bool Body::sounds() const {
    if (const auto* r = std::get_if<Recorded>(&sound)) return r->player.sounding();
    if (const auto* p = std::get_if<Pair>(&sound)) return p->first->sounding() || p->second->sounding();
    return std::get<Mono>(sound).gen->sounding();
}

void Body::start() {
    if (auto* r = std::get_if<Recorded>(&sound)) {
        r->player.start_piece();
    } else if (auto* p = std::get_if<Pair>(&sound)) {
        p->first->start();
        p->second->start();
    } else {
        std::get<Mono>(sound).gen->start();
    }
}

Frame Body::frame(float width) {
    if (auto* m = std::get_if<Mono>(&sound)) {
        const float x = m->gen->sample();
        return {x, x};
    }
    if (auto* p = std::get_if<Pair>(&sound)) {
        const float a = p->first->sample();
        const float b = p->second->sample();
        return widened({a, b}, width);
    }
    auto& r = std::get<Recorded>(sound);
    return widened(r.band.run(r.player.sample()), width);
}

AmbienceLink::AmbienceLink(kelvane_core::sync::Sender<Handover> sender,
                           std::shared_ptr<mix_parts::Shared> shared)
    : sender_(std::move(sender)), shared_(std::move(shared)) {}

void AmbienceLink::send(Handover message) const {
    // A mix that is gone takes nothing; the message is dropped here.
    (void)sender_.send(std::move(message));
}

void AmbienceLink::release_spent() const {
    auto& s = *shared_;
    const std::size_t filled = s.filled.load(std::memory_order_acquire);
    std::size_t freed = s.freed.load(std::memory_order_relaxed);
    for (; freed != filled; ++freed) {
        auto& spent = s.spent[freed % s.spent.size()];
        std::vector<Layer>().swap(spent.layers);
        spent.voice.reset();
    }
    s.freed.store(freed, std::memory_order_release);
}

std::pair<AmbienceLink, AmbienceMix> AmbienceMix::make(float rate) {
    if (!(0.45f * rate >= 5.0f)) common::panic("the ambience mix plays at an audio rate");
    auto [sender, receiver] = kelvane_core::sync::unbounded_channel<Handover>();
    auto shared = std::make_shared<mix_parts::Shared>(whole_rate(rate));
    AmbienceLink link(std::move(sender), shared);
    return {std::move(link), AmbienceMix(std::move(receiver), std::move(shared), rate)};
}

AmbienceMix::AmbienceMix(kelvane_core::sync::Receiver<Handover> receiver,
                         std::shared_ptr<mix_parts::Shared> shared, float rate)
    : receiver_(std::move(receiver)), shared_(std::move(shared)), rate_(rate) {
    stadium_left_ = voices::Stage::at(0.45f * rate, voices::root_two, rate);
    stadium_right_ = stadium_left_;
    level_coef_ = 1.0f - std::exp(-1.0f / (0.05f * rate));
    for (auto& cue : cues_) cue = SourceCue{};
}

void AmbienceMix::let_go(std::vector<Layer>&& layers) {
    if (layers.empty() && layers.capacity() == 0) return;
    auto& s = *shared_;
    const std::size_t filled = s.filled.load(std::memory_order_relaxed);
    if (filled - s.freed.load(std::memory_order_acquire) >= s.spent.size()) {
        // The game has stopped emptying the ring: freeing here is the only
        // way left.
        std::vector<Layer>().swap(layers);
        return;
    }
    s.spent[filled % s.spent.size()].layers = std::move(layers);
    s.filled.store(filled + 1, std::memory_order_release);
}

void AmbienceMix::let_go(std::optional<EmitterVoice>&& voice) {
    if (!voice) return;
    auto& s = *shared_;
    const std::size_t filled = s.filled.load(std::memory_order_relaxed);
    if (filled - s.freed.load(std::memory_order_acquire) >= s.spent.size()) {
        voice.reset();
        return;
    }
    s.spent[filled % s.spent.size()].voice = std::move(voice);
    voice.reset();
    s.filled.store(filled + 1, std::memory_order_release);
}

void AmbienceMix::begin_block(const std::array<SourceCue, 8>& cues, const SoundTune& tune, float gain,
                              float stadium) {
    tune_ = tune;
    while (auto message = receiver_.try_recv()) {
        if (auto* beds = std::get_if<Beds>(&*message)) {
            let_go(std::move(fading_));
            fading_ = std::move(beds_);
            beds_ = std::move(beds->layers);
            crossfade_ = 0;
        } else {
            auto& voice = std::get<Voice>(*message);
            if (voice.slot >= voices_.size()) common::panic("an ambience voice slot is below 8");
            let_go(std::move(voices_[voice.slot]));
            voices_[voice.slot] = std::move(voice.voice);
        }
    }
    cues_ = cues;
    for (auto* layers : {&beds_, &fading_}) {
        for (auto& layer : *layers) {
            if (layer.row >= tune_.bed_db.size()) common::panic("an ambience bed row has a level knob");
            layer.knob_gain = gain_of_db(tune_.bed_db[layer.row]);
        }
    }
    const float open = tune_.ambience_open_hz;
    const float muffled = tune_.ambience_muffle_hz;
    const float top = std::isnan(open) ? muffled : std::max(muffled, open);
    const float ratio = muffled / top;
    for (std::size_t i = 0; i < voices_.size(); ++i) {
        auto& voice = voices_[i];
        if (!voice) continue;
        if (voice->row >= tune_.source_db.size()) common::panic("an ambience source row has a level knob");
        voice->knob_gain = gain_of_db(tune_.source_db[voice->row]);
        const float m = std::clamp(cues_[i].muffle, 0.0f, 1.0f);
        voice->muffle_coef =
            1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * top * std::pow(ratio, m) / rate_);
    }
    stadium_target_ = std::clamp(stadium, 0.0f, 1.0f);
    const float top_fc = 0.45f * rate_;
    if (!(top_fc >= 5.0f)) common::panic("the ambience mix plays at an audio rate");
    const float h =
        std::isnan(tune_.ambience_stadium_hz) ? top_fc : std::min(top_fc, tune_.ambience_stadium_hz);
    const float fc = std::clamp(top_fc * std::pow(h / top_fc, stadium_), 5.0f, top_fc);
    stadium_left_.tune(fc, rate_);
    stadium_right_.tune(fc, rate_);
    level_target_ = gain * gain_of_db(tune_.ambience_level_db);

    const float dt = 1.0f / rate_;
    fade_step_ = dt / std::max(tune_.ambience_fade_s, 0.01f);
    attack_coef_ = glide_coef(dt, tune_.ambience_duck_attack_s, 0.0001f);
    release_coef_ = glide_coef(dt, tune_.ambience_duck_release_s, 0.0001f);
    stadium_coef_ = glide_coef(dt, tune_.ambience_stadium_glide_s, 0.001f);
    voice_glide_ = glide_coef(dt, tune_.ambience_glide_s, 0.001f);
    duck_gain_db_ = tune_.ambience_duck_db;
}

Frame AmbienceMix::layer_frame(Layer& layer) {
    const float dt = 1.0f / rate_;
    if (layer.every) {
        layer.wait -= dt;
        if (layer.wait <= 0 && !layer.body.sounds()) {
            layer.body.start();
            layer.pan = (2.0f * layer.rng.u() - 1.0f) * layer.width;
            layer.wait =
                layer.every->min_secs + layer.rng.u() * (layer.every->max_secs - layer.every->min_secs);
        }
    }
    float sway = 1.0f;
    if (layer.sway_on) {
        layer.sway_timer -= dt;
        if (layer.sway_timer <= 0) {
            layer.sway_target = 2.0f * layer.rng.u() - 1.0f;
            layer.sway_timer = (layer.rng.u() + 0.5f) * layer.sway_period;
        }
        layer.sway_value += (layer.sway_target - layer.sway_value) * layer.sway_coef;
        sway = gain_of_db(layer.sway_db * layer.sway_value);
    }
    const float g = layer.calibration * layer.knob_gain * sway;
    if (!layer.every) {
        const Frame x = layer.body.frame(layer.width);
        return {x.left * g, x.right * g};
    }
    const Frame x = layer.body.frame(0.0f);
    return panned(g * (x.left + x.right) / 2.0f, std::clamp(layer.pan, -1.0f, 1.0f));
}

Frame AmbienceMix::frame() {
    using tables::Trigger;
    const float dt = 1.0f / rate_;
    duck_env_ += (duck > duck_env_ ? attack_coef_ : release_coef_) * (duck - duck_env_);
    level_ += (level_target_ - level_) * level_coef_;
    if (crossfade_ < 1.0f) {
        crossfade_ = std::min(crossfade_ + fade_step_, 1.0f);
        if (crossfade_ >= 1.0f) let_go(std::move(fading_));
    }
    const float rise = std::sin(crossfade_ * half_pi);
    const float fall = std::cos(crossfade_ * half_pi);

    Frame nature, plain;
    for (auto* layers : {&beds_, &fading_}) {
        const float weight = layers == &beds_ ? rise : fall;
        for (auto& layer : *layers) {
            const Frame x = layer_frame(layer);
            Frame& sum = layer.nature ? nature : plain;
            sum.left += weight * x.left;
            sum.right += weight * x.right;
        }
    }
    stadium_ += stadium_coef_ * (stadium_target_ - stadium_);
    const float closed_left = stadium_left_.low(nature.left);
    const float closed_right = stadium_right_.low(nature.right);
    if (stadium_ >= 0.001f) {
        const float lowered = gain_of_db(stadium_ * tune_.ambience_stadium_db);
        nature = {closed_left * lowered, closed_right * lowered};
    }
    Frame out{nature.left + plain.left, nature.right + plain.right};

    for (std::size_t i = 0; i < voices_.size(); ++i) {
        auto& slot = voices_[i];
        const auto& cue = cues_[i];
        if (!slot || slot->id != cue.id || slot->row != cue.row) continue;
        auto& v = *slot;
        const bool events =
            v.trigger == Trigger::now_and_then || v.trigger == Trigger::slam || v.trigger == Trigger::knock;
        if (v.trigger == Trigger::now_and_then) {
            if (!v.every) common::panic("a source heard now and then has its wait");
            v.wait -= dt;
            if (v.wait <= 0 && cue.gain > 0.001f && !v.body.sounds()) {
                v.body.start();
                v.wait = v.every->min_secs + v.rng.u() * (v.every->max_secs - v.every->min_secs);
            }
        } else if ((v.trigger == Trigger::slam || v.trigger == Trigger::knock) && cue.count != v.count) {
            v.count = cue.count;
            v.body.start();
        }
        v.gain += (cue.gain - v.gain) * voice_glide_;
        v.pan += (cue.pan - v.pan) * voice_glide_;
        if (cue.gain <= 0 && v.gain < 0.00001f && !events) continue;
        const Frame x = v.body.frame(0.0f);
        const float m = (x.left + x.right) / 2.0f * v.calibration * v.knob_gain * v.gain;
        v.smoothed += (m - v.smoothed) * v.muffle_coef;
        const Frame heard = panned(v.smoothed, std::clamp(v.pan, -1.0f, 1.0f));
        out.left += heard.left;
        out.right += heard.right;
    }
    const float g = gain_of_db(duck_gain_db_ * duck_env_) * level_;
    return {out.left * g, out.right * g};
}

}  // namespace client::audio::ambience
