ardour {
	["type"]    = "dsp",
	name        = "DRAVLIN test signal",
	category    = "Utility",
	license     = "GPL",
	author      = "DRAVLIN tests",
	description = [[A fixed stereo test signal for the Ardour tests, placed before the plug-in:
an impulse on the left at 0.1 s, a 1 kHz burst on the right at 0.5 s and a noise
burst on both sides at 1.0 s, then silence for the tail. Every sample is a function
of the transport position alone, so two exports of the same range get the same
input whatever Ardour's cycle sizes were; nothing plays while the transport stands.]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

local rate = 48000

-- Seeded by position: a noise value that depends on the sample index alone.
local function noise (s, channel)
	local h = (s * 2654435761 + channel * 40503) % 4294967296
	return (h % 65536) / 32768 - 1
end

local function sample (s, channel)
	if channel == 1 and s == math.floor (0.1 * rate) then
		return 0.8
	end
	local burst = math.floor (0.5 * rate)
	if channel == 2 and s >= burst and s < burst + 0.02 * rate then
		return 0.5 * math.sin (2 * math.pi * 1000 * (s - burst) / rate)
	end
	local noisy = math.floor (1.0 * rate)
	if s >= noisy and s < noisy + 0.01 * rate then
		return 0.4 * noise (s, channel)
	end
	return 0
end

function dsp_run (ins, outs, n_samples)
	local rolling = Session:transport_rolling ()
	local position = Session:transport_sample ()
	for c = 1, 2 do
		local out = outs[c]:array ()
		for i = 1, n_samples do
			out[i] = rolling and sample (position + i - 1, c) or 0
		end
	end
end
