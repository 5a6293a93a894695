-- Source of "RGS37.sqlite": codes of the Dutch reference chart of accounts
-- (Referentie Grootboekschema, RGS) version 3.7 with a short description, used
-- to describe an RGS code by its level-3 or level-2 group.
--
-- Origin: a small excerpt written by hand for Tallyrin from the published RGS
-- structure (levels 1 to 3 of the main balance-sheet and profit-and-loss
-- groups); descriptions in our own short wording. It is not the official file:
-- replace it with the full RGS 3.7 list from referentiegrootboekschema.nl.

CREATE TABLE RGScodes (Referentiecode TEXT, Nivo INTEGER, "Omschrijving(verkort)" TEXT);

INSERT INTO RGScodes (Referentiecode, Nivo, "Omschrijving(verkort)") VALUES
  ('B', 1, 'Balans'),
  ('BIva', 2, 'Immateriële vaste activa'),
  ('BMva', 2, 'Materiële vaste activa'),
  ('BFva', 2, 'Financiële vaste activa'),
  ('BVrd', 2, 'Voorraden'),
  ('BVor', 2, 'Vorderingen'),
  ('BVorDeb', 3, 'Handelsdebiteuren'),
  ('BEff', 2, 'Effecten'),
  ('BLim', 2, 'Liquide middelen'),
  ('BLimKas', 3, 'Kasmiddelen'),
  ('BLimBan', 3, 'Banktegoeden'),
  ('BEiv', 2, 'Eigen vermogen'),
  ('BVrz', 2, 'Voorzieningen'),
  ('BLas', 2, 'Langlopende schulden'),
  ('BSch', 2, 'Kortlopende schulden'),
  ('BSchCre', 3, 'Handelscrediteuren'),
  ('W', 1, 'Winst- en verliesrekening'),
  ('WOmz', 2, 'Netto-omzet'),
  ('WPer', 2, 'Personeelskosten'),
  ('WAfs', 2, 'Afschrijvingen'),
  ('WBed', 2, 'Overige bedrijfskosten'),
  ('WFbe', 2, 'Financiële baten en lasten');
