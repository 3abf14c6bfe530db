-- Run by ardour7-lua on the Dummy backend: makes (or reopens) a session with one MIDI track holding
-- the test pattern generator and the instrument, selects the kit, and exports the pattern as a WAV file.
-- Settings come from the environment: KORVAL_SESSION_DIR, KORVAL_RATE, KORVAL_KIT (0..2),
-- KORVAL_SECONDS (length exported), KORVAL_EXPORT_DIR, KORVAL_EXPORT_PRESET, and for the LV2 plug-in:
--   KORVAL_FORMAT      VST (the default: the VST 2 module, its kit chosen as a program) or LV2 (the
--                      LV2 plug-in, its kit chosen by its Kit control);
--   KORVAL_URI         the LV2 plug-in's URI;
--   KORVAL_STEP        play (the default: make the session, export), save (make it, save it, export
--                      nothing) or reopen (open the saved session, check what it restored, export);
--   KORVAL_PARAMETERS  "INDEX=VALUE" pairs, comma-separated, set on the LV2 plug-in (empty by default).
-- The session directory must not exist unless the step is reopen.
local function setting (name, default)
	local value = os.getenv (name)
	if value == nil or value == "" then
		if default ~= nil then
			return default
		end
		error ("missing setting " .. name)
	end
	return value
end

-- Every Ardour object the script holds. They must all be gone before close_session (): a reference
-- left to the track or a plug-in outlives the session, and Lua's teardown then frees it after the
-- session it belongs to is destroyed.
local session, route, info, tracks, track, generator, instrument, plugin, program, export

local function finish (status)
	session, route, info, tracks, track, generator, instrument, plugin, program, export = nil
	collectgarbage ()
	close_session ()
	quit ()
	if status ~= 0 then
		os.exit (status)
	end
end

local function check (condition, what)
	if not condition then
		print ("FAIL " .. what)
		finish (1)
	end
end

local format = setting ("KORVAL_FORMAT", "VST")
local step = setting ("KORVAL_STEP", "play")
local directory = setting ("KORVAL_SESSION_DIR")
local rate = math.tointeger (tonumber (setting ("KORVAL_RATE")))
local kit = math.tointeger (tonumber (setting ("KORVAL_KIT")))
local parameters = {}
for index, value in string.gmatch (setting ("KORVAL_PARAMETERS", ""), "(%d+)=([%d.]+)") do
	parameters[#parameters + 1] = { math.tointeger (tonumber (index)), tonumber (value) }
end
check (format == "VST" or format == "LV2", "unknown format " .. format)
check (format == "LV2" or (step == "play" and #parameters == 0), "the VST 2 session only plays")

-- The LV2 plug-in's control inputs as Ardour numbers them: the kit, then the 48 parameters in order.
local kit_control = 0
local function parameter_control (index) return 1 + index end

assert (not AudioEngine:set_backend ("None (Dummy)", "", ""):isnil (), "no Dummy backend")

if step == "reopen" then
	session = load_session (directory, "korval")
	assert (session, "cannot open the saved session")
	route = session:route_by_name ("Korvaltronique")
	check (not route:isnil (), "the reopened session has no Korvaltronique track")
	instrument = route:nth_plugin (1)
	check (not instrument:isnil (), "the reopened track has no instrument")
else
	session = create_session (directory, "korval", rate)
	assert (session, "cannot create the session")
	if format == "LV2" then
		info = ARDOUR.LuaAPI.new_plugin_info (setting ("KORVAL_URI"), ARDOUR.PluginType.LV2)
		check (not info:isnil (), "Ardour does not list " .. setting ("KORVAL_URI") .. " (is LV2_PATH set?)")
	else
		info = ARDOUR.LuaAPI.new_plugin_info ("Korvaltronique", ARDOUR.PluginType.LXVST)
		check (not info:isnil (), "Ardour does not list Korvaltronique (was the scanner run, is LXVST_PATH set?)")
	end

	-- Strict I/O stays off: with it on, Ardour 7.3 now and then aborts while adding the instrument to the
	-- new track ("Port already exists" for the track's first output), about one session in six on a busy
	-- machine; with it off the track has the instrument's two outputs all the same.
	tracks = session:new_midi_track (
		ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
		false, info, nil, nil, 1, "Korvaltronique", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	check (tracks:size () == 1, "cannot add the MIDI track")
	track = tracks:front ()

	generator = ARDOUR.LuaAPI.new_luaproc (session, "Korvaltronique Test Pattern")
	check (not generator:isnil (), "cannot make the pattern generator")
	check (track:add_processor_by_index (generator, 0, nil, true) == 0, "cannot put the generator before the instrument")

	instrument = track:nth_plugin (1)
	check (not instrument:isnil () and instrument:display_name () == "Korvaltronique",
		"the track's second plug-in is not the instrument")
	if format == "LV2" then
		check (ARDOUR.LuaAPI.set_processor_param (instrument, kit_control, kit), "cannot set the kit")
		for _, pair in ipairs (parameters) do
			check (ARDOUR.LuaAPI.set_processor_param (instrument, parameter_control (pair[1]), pair[2]),
				"cannot set parameter " .. pair[1])
		end
	else
		plugin = instrument:to_insert ():plugin (0)
		program = plugin:preset_by_label ("Preset " .. kit)
		check (program.uri ~= "", "the instrument offers no program " .. kit)
		check (plugin:load_preset (program), "cannot select program " .. kit)
		print ("track: " .. track:nth_plugin (0):display_name () .. " -> " .. instrument:display_name ()
			.. ", program " .. program.uri .. ", " .. plugin:parameter_count () .. " parameters")
	end
end
check (session:sample_rate () == rate, "session runs at " .. session:sample_rate () .. " Hz, not " .. rate)

if format == "LV2" then
	-- What the instrument holds now, as Ardour reads it back.
	local function near (a, b) return math.abs (a - b) < 1e-6 end
	check (instrument:display_name () == "Korvaltronique", "the track's second plug-in is " .. instrument:display_name ())
	check (near (ARDOUR.LuaAPI.get_processor_param (instrument, kit_control, false), kit), "the kit is not " .. kit)
	for _, pair in ipairs (parameters) do
		local value = ARDOUR.LuaAPI.get_processor_param (instrument, parameter_control (pair[1]), false)
		check (near (value, pair[2]), "parameter " .. pair[1] .. " is " .. value .. ", not " .. pair[2])
	end
	print ("track: " .. instrument:display_name () .. " (LV2), kit " .. kit .. ", " .. #parameters .. " parameters set")
end

if step == "save" then
	check (session:save_state ("", false, false, false, false, false) == 0, "cannot save the session")
	print ("saved the session in " .. directory)
else
	local seconds = tonumber (setting ("KORVAL_SECONDS"))
	export = session:simple_export ()
	export:set_folder (setting ("KORVAL_EXPORT_DIR"))
	export:set_name ("korval")
	export:set_range (0, math.floor (seconds * rate))
	check (export:set_preset (setting ("KORVAL_EXPORT_PRESET")), "the export preset is not installed")
	check (export:run_export (), "the export failed")
end

finish (0)
