-- Runs the steps given on the command line (one argument each) in order, in
-- one ardour7-lua process, and prints what the test program reads back on
-- lines that start with "@". A step that fails raises a Lua error, and
-- ardour7-lua then exits with status 1.
--
--   new DIR           create a 48 kHz session in DIR: one stereo track with the
--                     test signal ("DRAVLIN test signal") as its first plug-in
--   open DIR          open the session saved in DIR
--   insert UID        insert the VST3 plug-in with this class ID after the signal
--   preset LABEL      choose a preset by its label (a factory program, for VST3)
--   set INDEX VALUE   set a parameter through Ardour's control of it
--   export FILE       render the first two seconds offline into FILE (.wav)
--   read              print Ardour's value of each parameter
--   describe          print each parameter's label and range, and the presets
--   wait SECONDS      let Ardour and the plug-in run on, as time passes between
--                     a person's actions
--   save              save the session
--
-- Ardour reads and sets a VST3 plug-in's parameters in the plug-in's "plain"
-- units (the edit controller's normalizedParamToPlain); a JUCE plug-in makes
-- them its normalised values, so here every value is 0..1, for reading and
-- for setting, and a value outside 0..1 is refused.

local session_name = "dravlin"
local track_name = "Tunnel"
local export_preset = "5c7e0f7a-2f43-4c0e-9d61-0a8a4e3f1b02" -- export/float-wav.preset
local export_samples = 2 * 48000

local track = nil
local insert = nil

local function fail (message)
	error (message, 0)
end

local function plugin ()
	if not insert then fail ("no plug-in inserted") end
	return insert:to_insert ():plugin (0)
end

local function find_insert ()
	for i = 0, 15 do
		local p = track:nth_plugin (i)
		if p:isnil () then break end
		if p:display_name () ~= "DRAVLIN test signal" then return p end
	end
	return nil
end

local steps = {}

function steps.new (dir)
	if not create_session (dir, session_name, 48000) then fail ("cannot create a session in " .. dir) end
	local tracks = Session:new_audio_track (2, 2, nil, 1, track_name,
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	track = tracks:front ()
	local signal = ARDOUR.LuaAPI.new_luaproc (Session, "DRAVLIN test signal")
	if signal:isnil () then fail ("the test signal script is not installed") end
	track:add_processor_by_index (signal, 0, nil, true)
end

function steps.open (dir)
	if not load_session (dir, session_name) then fail ("cannot open the session in " .. dir) end
	track = Session:route_by_name (track_name)
	if track:isnil () then fail ("no track " .. track_name) end
	insert = find_insert ()
end

function steps.insert (uid)
	local p = ARDOUR.LuaAPI.new_plugin (Session, uid, ARDOUR.PluginType.VST3, "")
	if p:isnil () then fail ("Ardour does not know the VST3 plug-in " .. uid) end
	if track:add_processor_by_index (p, 1, nil, true) ~= 0 then fail ("cannot insert the plug-in") end
	insert = p
end

function steps.preset (label)
	local preset = plugin ():preset_by_label (label)
	if not preset then fail ("no preset " .. label) end
	if not plugin ():load_preset (preset) then fail ("cannot load preset " .. label) end
end

function steps.set (text)
	local index, value = text:match ("^(%d+)%s+(%S+)$")
	if not index or not ARDOUR.LuaAPI.set_processor_param (insert, tonumber (index), tonumber (value)) then
		fail ("cannot set parameter: " .. text)
	end
end

function steps.export (file)
	local folder, name = file:match ("^(.*)/([^/]+)%.wav$")
	if not folder then fail ("not a .wav path: " .. file) end
	local export = Session:simple_export ()
	if not export:set_preset (export_preset) then fail ("the export preset is not installed") end
	export:set_folder (folder)
	export:set_name (name)
	export:set_range (0, export_samples)
	if not export:run_export () then fail ("export failed: " .. file) end
end

function steps.read ()
	local p = plugin ()
	for i = 0, p:parameter_count () - 1 do
		local n = p:nth_parameter (i, false)
		if p:parameter_is_input (n) then
			local value = ARDOUR.LuaAPI.get_processor_param (insert, i, true)
			print (string.format ("@value %d %.9g %s", i, value, p:parameter_label (n)))
		end
	end
end

function steps.describe ()
	local p = plugin ()
	for i = 0, p:parameter_count () - 1 do
		local n = p:nth_parameter (i, false)
		local _, d = p:get_parameter_descriptor (n, ARDOUR.ParameterDescriptor ())
		print (string.format ("@parameter %d %.9g %.9g %s", i, d[2].lower, d[2].upper, p:parameter_label (n)))
	end
	for i = 0, 127 do
		local preset = p:preset_by_uri (string.format ("VST3-P:%s:%04d", p:unique_id (), i))
		if not preset then break end
		print (string.format ("@preset %d %s", i, preset.label))
	end
end

function steps.wait (seconds)
	sleep (tonumber (seconds))
end

function steps.save ()
	if Session:save_state ("", false, false, false, false, false) ~= 0 then fail ("cannot save the session") end
end

for _, step in ipairs (arg) do
	local command, rest = step:match ("^(%S+)%s*(.*)$")
	local run = steps[command]
	if not run then fail ("unknown step: " .. step) end
	run (rest)
	print ("@done " .. step)
end
