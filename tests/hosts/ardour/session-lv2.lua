-- Run by ardour7-lua on the Dummy backend with the LV2 plug-in: makes or reopens a session with one
-- MIDI track holding the test pattern generator and the instrument, and exports the pattern.
-- Settings come from the environment: KORVAL_STEP, one of
--   play    make the session, set the kit and parameters, export;
--   save    make the session, set the kit and parameters, save it, export nothing;
--   reopen  open the saved session, check the kit and parameters it restored, export;
-- KORVAL_SESSION_DIR, KORVAL_URI, KORVAL_RATE, KORVAL_KIT (0..2), KORVAL_PARAMETERS ("INDEX=VALUE"
-- pairs, comma-separated, may be empty), KORVAL_SECONDS (length exported), KORVAL_EXPORT_DIR and
-- KORVAL_EXPORT_PRESET.
local function setting (name)
	local value = os.getenv (name)
	if value == nil then
		error ("missing setting " .. name)
	end
	return value
end

local function check (condition, what)
	if not condition then
		print ("FAIL " .. what)
		close_session ()
		quit ()
		os.exit (1)
	end
end

local step = setting ("KORVAL_STEP")
local directory = setting ("KORVAL_SESSION_DIR")
local rate = math.tointeger (tonumber (setting ("KORVAL_RATE")))
local kit = math.tointeger (tonumber (setting ("KORVAL_KIT")))
local parameters = {}
for index, value in string.gmatch (setting ("KORVAL_PARAMETERS"), "(%d+)=([%d.]+)") do
	parameters[#parameters + 1] = { math.tointeger (tonumber (index)), tonumber (value) }
end

-- The instrument's control inputs as Ardour numbers them: the kit, then the 48 parameters in order.
local kit_control = 0
local function parameter_control (index) return 1 + index end

assert (not AudioEngine:set_backend ("None (Dummy)", "", ""):isnil (), "no Dummy backend")

local session
local instrument
if step == "reopen" then
	session = load_session (directory, "korval")
	assert (session, "cannot open the saved session")
	local route = session:route_by_name ("Korvaltronique")
	check (not route:isnil (), "the reopened session has no Korvaltronique track")
	instrument = route:nth_plugin (1)
else
	session = create_session (directory, "korval", rate)
	assert (session, "cannot create the session")
	local info = ARDOUR.LuaAPI.new_plugin_info (setting ("KORVAL_URI"), ARDOUR.PluginType.LV2)
	check (not info:isnil (), "Ardour does not list " .. setting ("KORVAL_URI") .. " (is LV2_PATH set?)")
	-- Strict I/O off, as in the VST 2 session (Ardour 7.3 now and then aborts adding an instrument
	-- with it on).
	local tracks = session:new_midi_track (
		ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
		false, info, nil, nil, 1, "Korvaltronique", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	check (tracks:size () == 1, "cannot add the MIDI track")
	local track = tracks:front ()
	local generator = ARDOUR.LuaAPI.new_luaproc (session, "Korvaltronique Test Pattern")
	check (not generator:isnil (), "cannot make the pattern generator")
	check (track:add_processor_by_index (generator, 0, nil, true) == 0, "cannot put the generator before the instrument")
	instrument = track:nth_plugin (1)
	check (not instrument:isnil (), "the track has no instrument after the generator")
	check (ARDOUR.LuaAPI.set_processor_param (instrument, kit_control, kit), "cannot set the kit")
	for _, pair in ipairs (parameters) do
		check (ARDOUR.LuaAPI.set_processor_param (instrument, parameter_control (pair[1]), pair[2]),
			"cannot set parameter " .. pair[1])
	end
end
check (session:sample_rate () == rate, "session runs at " .. session:sample_rate () .. " Hz, not " .. rate)
check (instrument:display_name () == "Korvaltronique", "the track's second plug-in is " .. instrument:display_name ())

-- What the instrument holds now, as Ardour reads it back.
local function near (a, b) return math.abs (a - b) < 1e-6 end
check (near (ARDOUR.LuaAPI.get_processor_param (instrument, kit_control, false), kit), "the kit is not " .. kit)
for _, pair in ipairs (parameters) do
	local value = ARDOUR.LuaAPI.get_processor_param (instrument, parameter_control (pair[1]), false)
	check (near (value, pair[2]), "parameter " .. pair[1] .. " is " .. value .. ", not " .. pair[2])
end
print ("track: " .. instrument:display_name () .. ", kit " .. kit .. ", " .. #parameters .. " parameters set")

if step == "save" then
	check (session:save_state ("", false, false, false, false, false) == 0, "cannot save the session")
	print ("saved the session in " .. directory)
else
	local seconds = tonumber (setting ("KORVAL_SECONDS"))
	local export = session:simple_export ()
	export:set_folder (setting ("KORVAL_EXPORT_DIR"))
	export:set_name ("korval")
	export:set_range (0, math.floor (seconds * rate))
	check (export:set_preset (setting ("KORVAL_EXPORT_PRESET")), "the export preset is not installed")
	check (export:run_export (), "the export failed")
end

close_session ()
quit ()
