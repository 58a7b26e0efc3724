-- Event bus: units, medics, a score board and achievements subscribe methods
-- and closures to named events (a table of arrays of subscriptions); every
-- frame's events go to them, and handlers update their objects, emit further
-- events and unsubscribe, which the bus sweeps out between frames.
local function class(parent)
  local c = {}
  c.__index = c
  if parent then setmetatable(c, { __index = parent }) end
  return c
end

local Event = class()
function Event.new(name, target, amount)
  return setmetatable({ name = name, target = target, amount = amount }, Event)
end

local Subscription = class()
function Subscription:init(owner) self.owner = owner; self.active = true end

local MethodSubscription = class(Subscription)
function MethodSubscription.new(owner, method)
  local o = setmetatable({}, MethodSubscription)
  o:init(owner, method)
  return o
end
function MethodSubscription:init(owner, method) Subscription.init(self, owner); self.method = method end
function MethodSubscription:deliver(ev) local o = self.owner; local f = self.method; f(o, ev) end

local ClosureSubscription = class(Subscription)
function ClosureSubscription.new(owner, fn)
  local o = setmetatable({}, ClosureSubscription)
  o:init(owner, fn)
  return o
end
function ClosureSubscription:init(owner, fn) Subscription.init(self, owner); self.fn = fn end
function ClosureSubscription:deliver(ev) local f = self.fn; f(ev) end

local EventBus = class()
function EventBus.new()
  local o = setmetatable({}, EventBus)
  o:init()
  return o
end
function EventBus:init()
  self.handlers = {}
  self.names = {}
  self.delivered = {}
  self.queue = {}
  self.dead = 0
end
function EventBus:subscribe(name, sub)
  local list = self.handlers[name]
  if list == nil then
    list = {}
    self.handlers[name] = list
    self.names[#self.names + 1] = name
    self.delivered[name] = 0
  end
  list[#list + 1] = sub
  return sub
end
function EventBus:on(name, owner, method) return self:subscribe(name, MethodSubscription.new(owner, method)) end
function EventBus:onCall(name, owner, fn) return self:subscribe(name, ClosureSubscription.new(owner, fn)) end
function EventBus:unsubscribe(sub)
  if sub.active then sub.active = false; self.dead = self.dead + 1 end
end
function EventBus:emit(name, target, amount) local q = self.queue; q[#q + 1] = Event.new(name, target, amount) end
function EventBus:dispatch(ev)
  local list = self.handlers[ev.name]
  if list == nil then return 0 end
  local n = 0
  -- Handlers may subscribe more to this name: they get the next event.
  local count = #list
  for i = 1, count do
    local sub = list[i]
    if sub.active then sub:deliver(ev); n = n + 1 end
  end
  self.delivered[ev.name] = self.delivered[ev.name] + n
  return n
end
function EventBus:flush()
  local i = 0
  while i < #self.queue do self:dispatch(self.queue[i + 1]); i = i + 1 end
  self.queue = {}
  return i
end
function EventBus:sweep()
  for _, name in ipairs(self.names) do
    local kept = {}
    for _, sub in ipairs(self.handlers[name]) do if sub.active then kept[#kept + 1] = sub end end
    self.handlers[name] = kept
  end
  self.dead = 0
end
function EventBus:live()
  local n = 0
  for _, name in ipairs(self.names) do n = n + #self.handlers[name] end
  return n
end

local Unit = class()
function Unit.new(game, id, hp)
  local o = setmetatable({}, Unit)
  o:init(game, id, hp)
  return o
end
function Unit:init(game, id, hp)
  self.game = game
  self.id = id
  self.hp = hp
  self.maxHp = hp
  self.age = 0
  self.alive = true
  self.subs = {}
  local bus = game.bus
  local subs = self.subs
  subs[#subs + 1] = bus:on("damage", self, self.onDamage)
  subs[#subs + 1] = bus:on("heal", self, self.onHeal)
  subs[#subs + 1] = bus:onCall("tick", self, function(ev)
    self.age = self.age + 1
    if self.hp < self.maxHp and self.age % 32 == 0 then self.hp = self.hp + 1 end
  end)
end
function Unit:onDamage(ev) if ev.target == self.id then self:takeHit(ev.amount) end end
function Unit:onHeal(ev)
  if ev.target == self.id and self.alive then
    self.hp = self.hp + ev.amount
    if self.hp > self.maxHp then self.hp = self.maxHp end
  end
end
function Unit:takeHit(amount)
  if not self.alive then return end
  self.hp = self.hp - amount
  if self.hp <= 0 then self:die() end
end
function Unit:die()
  self.alive = false
  local bus = self.game.bus
  for _, sub in ipairs(self.subs) do bus:unsubscribe(sub) end
  bus:emit("death", self.id, self.maxHp)
end

local Tank = class(Unit)
function Tank.new(game, id, hp)
  local o = setmetatable({}, Tank)
  o:init(game, id, hp)
  return o
end
function Tank:init(game, id, hp)
  Unit.init(self, game, id, hp * 2)
  self.armor = 3
end
function Tank:takeHit(amount)
  local a = amount - self.armor
  if a < 1 then a = 1 end
  Unit.takeHit(self, a)
end

local Scout = class(Unit)
function Scout.new(game, id, hp)
  local o = setmetatable({}, Scout)
  o:init(game, id, hp)
  return o
end
function Scout:init(game, id, hp)
  Unit.init(self, game, id, hp)
  self.coins = 0
  local subs = self.subs
  subs[#subs + 1] = game.bus:on("coin", self, self.onCoin)
end
function Scout:onCoin(ev)
  self.coins = self.coins + ev.amount
  self.game.coins = self.game.coins + ev.amount
  if self.coins % 5 == 0 then self.game.bus:emit("heal", self.id, 10) end
end

local Medic = class()
function Medic.new(game)
  local o = setmetatable({}, Medic)
  o:init(game)
  return o
end
function Medic:init(game)
  self.game = game
  self.healed = 0
  game.bus:on("damage", self, self.onDamage)
end
function Medic:onDamage(ev)
  if ev.amount >= 9 then
    self.healed = self.healed + 1
    self.game.bus:emit("heal", ev.target, 4)
  end
end

local Achievement = class()
function Achievement.new(game, goal)
  local o = setmetatable({}, Achievement)
  o:init(game, goal)
  return o
end
function Achievement:init(game, goal)
  self.goal = goal
  self.count = 0
  local bus = game.bus
  local sub = nil
  sub = bus:onCall("death", self, function(ev)
    self.count = self.count + 1
    if self.count == self.goal then
      bus:unsubscribe(sub)
      bus:emit("achievement", self.goal, 0)
    end
  end)
end

local ScoreBoard = class()
function ScoreBoard.new(game)
  local o = setmetatable({}, ScoreBoard)
  o:init(game)
  return o
end
function ScoreBoard:init(game)
  self.game = game
  self.kills = 0
  self.score = 0
  self.achievements = 0
  game.bus:on("death", self, self.onDeath)
  game.bus:on("achievement", self, self.onAchievement)
end
function ScoreBoard:onDeath(ev)
  self.kills = self.kills + 1
  self.score = self.score + ev.amount
  self.game.bus:emit("spawn", ev.target, 0)
end
function ScoreBoard:onAchievement(ev)
  self.achievements = self.achievements + 1
  self.score = self.score + ev.target * 10
  Achievement.new(self.game, ev.target + 5)
end

local Game = class()
function Game.new(seed, units)
  local o = setmetatable({}, Game)
  o:init(seed, units)
  return o
end
function Game:init(seed, units)
  self.seed = seed
  self.bus = EventBus.new()
  self.units = {}
  self.ids = 0
  self.coins = 0
  self.deaths = 0
  self.board = ScoreBoard.new(self)
  Medic.new(self)
  Medic.new(self)
  for g = 0, 2 do Achievement.new(self, 5 + g * 5) end
  self.bus:on("spawn", self, self.onSpawn)
  for i = 0, units - 1 do self:addUnit() end
end
function Game:rand(n)
  self.seed = (self.seed * 1103515245 + 12345) % 2147483648
  return (self.seed >> 16) % n
end
function Game:addUnit()
  self.ids = self.ids + 1
  local kind = self:rand(4)
  local hp = 20 + self:rand(30)
  local u
  if kind == 0 then u = Tank.new(self, self.ids, hp)
  elseif kind == 1 then u = Scout.new(self, self.ids, hp)
  else u = Unit.new(self, self.ids, hp) end
  self.units[#self.units + 1] = u
end
function Game:onSpawn(ev) self.deaths = self.deaths + 1; self:addUnit() end
function Game:frame(f)
  local bus = self.bus
  bus:emit("tick", f, 0)
  for k = 0, 5 do bus:emit("damage", self.units[self:rand(#self.units) + 1].id, 1 + self:rand(10)) end
  if f % 4 == 0 then bus:emit("coin", 0, 1) end
  local events = bus:flush()
  if bus.dead > 64 then bus:sweep() end
  if self.deaths > 0 then
    local kept = {}
    for _, u in ipairs(self.units) do if u.alive then kept[#kept + 1] = u end end
    self.units = kept
    self.deaths = 0
  end
  return events
end

local function run(units, frames)
  local game = Game.new(7, units)
  local events = 0
  for f = 0, frames - 1 do events = events + game:frame(f) end
  local bus = game.bus
  bus:sweep()
  local counts = ""
  for _, name in ipairs(bus.names) do counts = counts .. " " .. name .. "=" .. bus.delivered[name] end
  local board = game.board
  return events .. " " .. game.ids .. " " .. #game.units .. " " .. bus:live() .. " " .. board.kills .. " " ..
    board.score .. " " .. board.achievements .. " " .. game.coins .. counts
end
print("event bus: " .. run(300, 1100))
